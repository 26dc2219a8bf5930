// Resource ids of the tintaro module, shared by tintaro.rc and the code.
#ifndef TINTARO_RESOURCE_H
#define TINTARO_RESOURCE_H

// The picker cursor (a cursor group).
#define IDC_PICKER_CURSOR 1010

#endif
