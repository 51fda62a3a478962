// Renders one view of the panel. Declared on the command line:
//   Part  0 background, 1 amount, 2 low, 3 high, 4 mix, 5 gain, 6 character, 7 bypass, 8 lamp, 9 mode
//   Frame the frame of the part's filmstrip
//   Layer 0 the picture, 1 a knob's shadow on a bare plate, 2 the bare plate alone
#include "panel.inc"

#ifndef (Part)  #declare Part = 0;  #end
#ifndef (Frame) #declare Frame = 0; #end
#ifndef (Layer) #declare Layer = 0; #end

#declare Boxes = array[10][4] {
  {0, 0, 1000, 300},
  {240, 68, 399, 227}, {437, 175, 504, 242}, {543, 175, 610, 242}, {764, 178, 826, 240}, {862, 178, 924, 240},
  {655, 184, 729, 253}, {68, 192, 120, 280}, {126, 212, 156, 242}, {433, 17, 745, 126} }
#declare ShadowBoxes = array[6][4] {
  {0, 0, 0, 0},
  {187, 0, 542, 300}, {415, 140, 564, 289}, {521, 140, 670, 289}, {743, 145, 881, 283}, {841, 145, 979, 283} }
#declare Knobs = array[6][3] { {318, 146, 62}, {318, 146, 62}, {470, 208, 26}, {576, 208, 26}, {794, 208, 24}, {892, 208, 24} }

// An orthographic camera over the panel rectangle (X0, Y0)-(X1, Y1).
#macro Window(X0, Y0, X1, Y1)
  camera {
    orthographic
    location <(X0 + X1) / 2, -(Y0 + Y1) / 2, -4000>
    direction z
    right x * (X1 - X0)
    up y * (Y1 - Y0)
  }
#end

#macro KnobAt(Index, F)
  object { Knob(Knobs[Index][2], KnobHeight(Knobs[Index][2]), KnobMin + KnobSpan * F / 127)
           translate <Knobs[Index][0], -Knobs[Index][1], 0> }
#end

KeyLight(!(Part >= 1 & Part <= 5 & Layer = 0))

#if (Part >= 1 & Part <= 5 & Layer > 0)
  // A knob's shadow: the knob unseen over a bare matte plate, and the plate alone.
  Window(ShadowBoxes[Part][0], ShadowBoxes[Part][1], ShadowBoxes[Part][2], ShadowBoxes[Part][3])
  plane { -z, 0 texture { pigment { rgb 1 } finish { ambient Ambient diffuse 0.82 } } }
  #if (Layer = 1)
    object { KnobAt(Part, 64) no_image }
  #end
#else
  #if (Part >= 1 & Part <= 5)
    // A knob frame alone; the plate is there for its reflections and the light it bounces.
    Window(Boxes[Part][0], Boxes[Part][1], Boxes[Part][2], Boxes[Part][3])
    object { Faceplate() no_image }
    KnobAt(Part, Frame)
  #else
    Window(Boxes[Part][0], Boxes[Part][1], Boxes[Part][2], Boxes[Part][3])
    Faceplate()
    Printing()
    VuMeter()
    OptoCell()
    Screws()
    #switch (Part)
      #case (6) object { ChickenHead(SwitchAngles[Frame]) translate <SwitchCentre.x, -SwitchCentre.y, 0> } #break
      #case (7) #declare Thrown = (Frame = 1); object { BatToggle(Thrown) translate <ToggleCentre.x, -ToggleCentre.y, 0> } #break
      #case (8) #declare Lit = (Frame = 0); object { JewelLamp(Lit) translate <LampCentre.x, -LampCentre.y, 0> } #break
      #case (9) ModeBank(Frame) #break
    #end
  #end
#end
