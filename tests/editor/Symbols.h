#pragma once

#include <juce_core/juce_core.h>

namespace mirra::test
{
// Every symbol the editor draws that Barlow lacks, and two it has.
inline const juce::String specials (juce::CharPointer_UTF8 ("\xe2\x86\x92 \xe2\x96\xb8 \xe2\x9f\xb2 \xe2\x86\xb6 \xe2\x86\xb7 \xe2\x98\xb0 "
                                                            "\xe2\x98\x85 \xe2\x98\x86 \xe2\x96\xbe \xe2\x87\xa5 \xe2\x80\xb9 \xe2\x80\xba"));
} // namespace mirra::test
