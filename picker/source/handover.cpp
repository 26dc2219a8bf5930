// The UI thread's side of the hand-over to the worker thread: the click's
// record, a failure that ends the pick, and the end signal.

#include <windows.h>

#include <mutex>
#include <string>
#include <utility>

#include "pick.h"

namespace tintaro {

void Tintaro::handOverClick() {
  {
    std::lock_guard<std::mutex> guard(handoverLock);
    pendingInfo.eventName = eventMouseClick;
    recordFresh = true;
  }
  SetEvent(wakeEvent);
}

// A region pick's selection, handed over as its click is.
void Tintaro::handOverSelection(RegionSelection selection) {
  {
    std::lock_guard<std::mutex> guard(handoverLock);
    pendingInfo.eventName = eventRegionSelected;
    pendingInfo.selection = std::move(selection);
    recordFresh = true;
  }
  SetEvent(wakeEvent);
}

// Called right after the failing Win32 call, so GetLastError is still its own.
void Tintaro::recordUiFailure(const char* call) {
  const DWORD code = GetLastError();
  std::string text = addon_common::failureText(call, code);
  std::lock_guard<std::mutex> guard(handoverLock);
  if (uiFailure.empty()) uiFailure = std::move(text);
}

// Last act of the UI thread on every way out. A click the worker has not yet
// copied (or a region pick's selection) stays in the record; the worker forwards it and then sees finished.
// An untaken sample is replaced.
void Tintaro::sendEndSignal() {
  {
    std::lock_guard<std::mutex> guard(handoverLock);
    const bool picked =
        pendingInfo.eventName == eventMouseClick || pendingInfo.eventName == eventRegionSelected;
    if (!recordFresh || !picked) {
      pendingInfo.eventName = eventNone;
      recordFresh = false;
    }
    finished = true;
  }
  SetEvent(wakeEvent);
}

}  // namespace tintaro
