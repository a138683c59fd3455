// <windows.h> defines boolean globally, so libjpeg's own typedef is skipped and
// JUCE, which includes this header inside a namespace, finds none there.
typedef unsigned char boolean;
#include_next <jpeglib.h>
