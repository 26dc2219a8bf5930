// Resource ids of the tintaro module, shared by tintaro.rc and the code.
#pragma once

// The picker cursor (a cursor group).
#define IDC_PICKER_CURSOR 1010
