#pragma once
// TEMPORARY palette stand-in until the shared palette lands; removed on merge.
#include <juce_gui_basics/juce_gui_basics.h>
namespace tavrin::palette
{
inline const juce::Colour ink { 0xff0e1424 }, navy { 0xff172036 }, slate { 0xff222d48 }, steel { 0xff323e5c },
    smoke { 0xff68728a }, mist { 0xff8c95a8 }, silver { 0xffb3b9c6 }, cream { 0xfff4f1ea }, wheat { 0xfff5deae },
    amber { 0xffe4a43c };
}
