#include "SignalPath.h"

// The plug-in's settings source; any other is instantiated where it is used.
template int32_t SignalPath::ProcessAudioBlock<SignalPathSettings>(const SignalPathSettings&,
                                                                   const double* const*, double* const*,
                                                                   int32_t, double, int32_t);
