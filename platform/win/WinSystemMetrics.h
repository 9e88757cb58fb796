// System metrics, as the operating system's GetSystemMetrics reports them.
#pragma once

enum : int {
  SM_DIGITIZER = 94,
};

// Bits of SM_DIGITIZER.
enum : int {
  NID_INTEGRATED_TOUCH = 0x01,
  NID_EXTERNAL_TOUCH = 0x02,
  NID_INTEGRATED_PEN = 0x04,
  NID_EXTERNAL_PEN = 0x08,
  NID_MULTI_INPUT = 0x40,
  NID_READY = 0x80,
};

// SM_DIGITIZER: this desktop's pointer input is mouse only, so no digitiser bits are set unless
// VelmoSetDigitizerForTesting says otherwise. Other indices report 0.
int GetSystemMetrics(int index);

// Lets tests stand in a touch screen: the SM_DIGITIZER bits that GetSystemMetrics reports.
void VelmoSetDigitizerForTesting(int bits);
