// "ScanThread": asks the scanning unit's device manager for images one by
// one and queues them for the caller, until the job ends, fails or is
// stopped; every way out pushes a final status for the caller and runs the
// end of the thread (events, accumulators, scan history).
//
// The thread waits on its own COsThread event, which latches: a signal that
// comes between a "noimageready" answer and the wait (the device manager's
// imageavailable callback, ImageEnd, UserInput, a stop) is kept, and the
// wait returns at once. It takes the database lock only for the feeder
// check and at its end; what it reads of the settings, ScanBegin read for
// it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdblock.h"
#include "dev_cdevdata.h"
#include "dev_cdevdevice.h"
#include "dev_cdevimpl.h"
#include "dev_cdevnexil.h"
#include "dev_cimgqueue.h"
#include "dev_waits.h"
#include "os_coslog.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

namespace {

// Each command check compares against this value; anything else is either a halt, which IsHalt
// accepts, or an unrecognized command that fails the job.
constexpr uint32_t s_u32Run = OS_THREADCMD_NONE;
constexpr uint32_t s_u32Halt2 = OS_THREADCMD_HALT;
// A second command value that also counts as a halt. IsHalt treats it exactly like the standard
// halt.
constexpr uint32_t s_u32Halt5 = 5;
// The wait while the application queue is full.
constexpr long s_lFullWaitMs = 100;
// A warm-up wait this long shows the warm-up message.
constexpr long s_lWarmupMessageMs = 3000;

// Uses the steady clock, so the paper wait measures elapsed time that changes to the system clock
// cannot stretch or cut short.
int64_t NowMs() {
  using namespace std::chrono;
  // The epoch of the steady clock is arbitrary, so only differences between two calls mean
  // anything, as in the paper wait's NowMs() - i64Start.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Both halt values end the thread the same way. Every other non-run command is logged as
// unrecognized and fails the job.
bool IsHalt(uint32_t a_u32Command) { return a_u32Command == s_u32Halt2 || a_u32Command == s_u32Halt5; }

// A plain substring test, so "<useraction>" matches any user-action element and "<useraction>show"
// matches only content that starts with show.
bool Has(const char* a_szText, const char* a_szWhat) { return std::strstr(a_szText, a_szWhat) != nullptr; }

// An element's text, empty when missing.
void Element(const char* a_szText, const char* a_szStart, const char* a_szEnd, char* a_szValue, size_t a_sizetValue) {
  // Cleared first, and cleared again if the lookup fails, so callers can treat an empty string as
  // a missing element, whatever the failed call left in the buffer.
  a_szValue[0] = '\0';
  if (COsXml::GetContent(a_szText, a_szStart, a_szEnd, a_szValue, a_sizetValue) != OS_STS_SUCCESS)
    a_szValue[0] = '\0';
}

// The last-error texts of the final statuses that have one.
struct DevScanError {
  // The final status of the thread that is looked up in the table.
  EDEVSTS edevsts;
  // The last-error text stored for that status.
  const char* szText;
};
// ScanThreadEnd searches this table linearly. A status with no row leaves the last-error text as
// it was.
constexpr DevScanError s_adevscanerror[] = {
    {DEV_STS_FAIL, "Unknown Error"},
    {DEV_STS_ENDOFJOB, "No data - end-of-job condition (enable required)"},
    {DEV_STS_PAPERJAM, "Paper Jam"},
    {DEV_STS_DOUBLEDOCUMENT, "Multi-Page Paper Feed Detected"},
};

}  // namespace

// The engine's threads are started with their COsThread as the argument and
// this object as the thread's own argument.
CDevImpl* CDevImpl::ThreadOwner(void* a_pvThread, COsThread*& a_posthread) {
  // The argument is the COsThread itself. A null one ends the thread before anything is set up.
  a_posthread = static_cast<COsThread*>(a_pvThread);
  if (!a_posthread) {
    OsLog(OS_LOG_ERROR, "Thread arg is NULL...");
    return nullptr;
  }
  // The owning object comes from the thread's own argument, not from the argument the thread
  // procedure was called with.
  auto* pdevimpl = static_cast<CDevImpl*>(a_posthread->GetArg());
  if (!pdevimpl) OsLog(OS_LOG_ERROR, "a_pvArg is NULL...");
  return pdevimpl;
}

// When there is an owner, the status from ScanThreadRun always reaches ScanThreadEnd, whichever
// early return produced it, so the end-of-thread work runs exactly once.
void* CDevImpl::ScanThreadProc(void* a_pvThread) {
  COsThread* posthread = nullptr;
  CDevImpl* pdevimpl = ThreadOwner(a_pvThread, posthread);
  if (!pdevimpl) return nullptr;
  // Holds the per-run state (start counts, start time, message flag, multifeed count) on this
  // thread's stack for both calls.
  DevScanJob devscanjob;
  devscanjob.posthread = posthread;
  const EDEVSTS edevsts = pdevimpl->ScanThreadRun(devscanjob);
  pdevimpl->ScanThreadEnd(devscanjob, edevsts);
  return nullptr;
}

// A status-only record with no text. The caller learns of the end or failure from its status
// alone. Nothing is pushed when there is no queue.
void CDevImpl::ScanPushApplication(EDEVSTS a_edevsts) {
  if (pod.m_pimgqueueApplication) pod.m_pimgqueueApplication->Push(a_edevsts, nullptr, nullptr, 0, 0, 0, 0, 0, false);
}

// The callback and its argument are loaded separately from atomics. With no callback set, nothing
// is called.
void CDevImpl::ScanCallImageAvailable() {
  EOSSTS (*pfn)(void*) = m_scanstate.pfnImageAvailable.load();
  if (pfn) pfn(m_scanstate.pvImageAvailable.load());
}

// All progress messages go to the scanning dialog, and they are silently skipped without a device.
void CDevImpl::ScanMessage(EDEVMSG a_edevmsg, long a_lValue) {
  if (pod.m_pdevdevice) pod.m_pdevdevice->MessageProc(DEV_DLG_SCANNING, a_edevmsg, nullptr, a_lValue);
}

// Steps 1 to 10: up to the image loop.
EDEVSTS CDevImpl::ScanThreadRun(DevScanJob& a_devscanjob) {
  DevScanState& s = m_scanstate;
  COsThread& osthread = *a_devscanjob.posthread;
  // The current step name is stored in an atomic, so other threads can read which step the scan
  // thread has reached.
  s.pszStep.store("start");
  s.blImageProduced.store(false);
  // Decided once per run. Every later branch between the library path and the direct path reads
  // this flag rather than recomputing it.
  s.blProcessing.store(s.blNexilActive.load() && s.lCountOnlyMode != 2);
  // The device counts at the start let ScanThreadEnd count only this job's work: for example, 10
  // at the start and 14 at the end gives 4 images.
  a_devscanjob.lImageCountStart = DeviceGetImageCount();
  a_devscanjob.lPageCountStart = DeviceGetPageCount();
  COsTime::GetSystemTime(&a_devscanjob.ostimerecordStart);
  s.blThreadStarted.store(true);

  // True when the thread is told to stop by either a command or a request. It then pushes the stop
  // status and the run returns success, because the stop status has already been handed to the
  // caller.
  auto fnHalted = [&] {
    if (osthread.GetCommand() == s_u32Run && !s.blStopRequested.load()) return false;
    OsLogDebug(OS_LOG_INFO, "ScanThread: detected request to shutdown...");
    ScanPushApplication(s.edevstsStop.load());
    return true;
  };
  if (fnHalted()) return DEV_STS_SUCCESS;
  // The feeder is checked under the database lock unless this preview case applies. In that case
  // m_lFeederState keeps the value it already had.
  if (!(s.blPreview && s.lPreviewImageAcquire == 1)) {
    CDbLockGuard dblockguard;
    pod.m_lFeederState = ScanGetCurrentFeederLoaded();
  }
  // Only this combination of source and feeder state waits for paper. All others go straight to
  // scanbegin.
  if (s.lScanSource.load() == 2 && pod.m_lFeederState == 1) {
    bool blEnd = false;
    const EDEVSTS edevsts = ScanWaitForPaper(a_devscanjob, &blEnd);
    // blEnd means the wait already pushed the caller's final status. Otherwise paper arrived and
    // the scan goes on.
    if (blEnd) return edevsts;
  }
  if (fnHalted()) return DEV_STS_SUCCESS;

  const EDBID_FIRMWARE edbidfirmware = s.edbidfirmwareUnit.load();
  // The other unit is given its own scanbegin with the last argument true. Any unit that is not
  // the flatbed maps to the flatbed.
  if (s.blNotifyOtherUnit) {
    pod.m_pdevdevice->ScanBegin(edbidfirmware == DB_FIRMWARE_FLATBED ? DB_FIRMWARE_ADF : DB_FIRMWARE_FLATBED,
                                pod.m_lCacheSize, true);
  }
  s.pszStep.store("scanbegin");
  // A warming-up answer is not a failure. It hands off to ScanWarmUp, which resends scanbegin
  // until the lamps are ready.
  EDEVSTS edevsts = pod.m_pdevdevice->ScanBegin(edbidfirmware, pod.m_lCacheSize, false);
  if (edevsts == DEV_STS_LAMPSWARMINGUP) {
    bool blEnd = false;
    edevsts = ScanWarmUp(a_devscanjob, edevsts, &blEnd);
    if (blEnd) return edevsts;
  } else if (edevsts != DEV_STS_SUCCESS) {
    OsLog(OS_LOG_ERROR, "ScanThread: ScanBegin failed %d...", static_cast<int>(edevsts));
    ScanPushApplication(edevsts);
    return edevsts;
  }
  // The library is set up only after the device scan has begun. So on failure the device is also
  // asked to stop before the status is pushed.
  if (s.blProcessing.load()) {
    edevsts = ProcessImageInit();
    if (edevsts != DEV_STS_SUCCESS) {
      OsLog(OS_LOG_ERROR, "ScanThread: ProcessImageInit failed...%d", static_cast<int>(edevsts));
      pod.m_pdevdevice->ScanRequestStop(edbidfirmware);
      ScanPushApplication(edevsts);
      return edevsts;
    }
  }
  // Clears the paper or warm-up message shown earlier, before the scanning message replaces it.
  if (a_devscanjob.blMessage) {
    ScanMessage(DEV_MSG_CLEARINFOOFF, 0);
    a_devscanjob.blMessage = false;
  }
  ScanMessage(DEV_MSG_SCANNING, 0);
  // In paper-on-demand mode the image-available event is raised once at the start, before any
  // image exists.
  if (s.blPaperOnDemand.load()) SetDriverEvent(DEV_EVENT_IMAGEAVAILABLE, nullptr);
  return ScanImageLoop(a_devscanjob);
}

// Step 4: the feeder is empty; poll for paper up to the paper wait. Sets
// *a_pblEnd when the thread ends with the status answered.
EDEVSTS CDevImpl::ScanWaitForPaper(DevScanJob& a_devscanjob, bool* a_pblEnd) {
  DevScanState& s = m_scanstate;
  COsThread& osthread = *a_devscanjob.posthread;
  *a_pblEnd = true;
  s.pszStep.store("paper wait");
  // The limit is in milliseconds, measured against NowMs.
  const long lLimit = DevWaitLimit(DEV_WAIT_PAPER);
  // The message tells the time-out in seconds.
  ScanMessage(DEV_MSG_WAITPAPER, (lLimit + 999) / 1000);
  a_devscanjob.blMessage = true;
  const int64_t i64Start = NowMs();
  for (;;) {
    const uint32_t u32Command = osthread.GetCommand();
    if (IsHalt(u32Command)) {
      const EDEVSTS edevstsStop = s.edevstsStop.load();
      ScanPushApplication(edevstsStop);
      // The stop status is pushed to the caller. The thread returns it only when it is
      // DEV_STS_DISCONNECTED, and success otherwise, since the caller already has it.
      return edevstsStop == DEV_STS_DISCONNECTED ? DEV_STS_DISCONNECTED : DEV_STS_SUCCESS;
    }
    if (u32Command != s_u32Run) {
      OsLog(OS_LOG_ERROR, "ScanThread: unrecognized eosthreadcmd...%d", static_cast<int>(u32Command));
      ScanPushApplication(DEV_STS_FAIL);
      return DEV_STS_SUCCESS;
    }
    if (s.blStopRequested.load()) {
      ScanPushApplication(DEV_STS_CANCEL);
      return DEV_STS_SUCCESS;
    }
    // On time-out the caller gets DEV_STS_NOMEDIA while the thread itself ends with success.
    if (NowMs() - i64Start >= lLimit) {
      ScanMessage(DEV_MSG_CLEARINFOOFF, 0);
      a_devscanjob.blMessage = false;
      ScanPushApplication(DEV_STS_NOMEDIA);
      return DEV_STS_SUCCESS;
    }
    if (pod.m_pdevdevice->GetDeviceStatus() == DEV_DEVICESTATUS_OFFLINE) {
      OsLog(OS_LOG_ERROR, "ScanThread: device off-line...");
      ScanPushApplication(DEV_STS_DISCONNECTED);
      return DEV_STS_DISCONNECTED;
    }
    {
      // The database lock is taken per poll, only around the feeder read.
      CDbLockGuard dblockguard;
      pod.m_lFeederState = ScanGetCurrentFeederLoaded();
    }
    // A changed feeder state means paper was loaded. *a_pblEnd is cleared, so ScanThreadRun
    // continues to scanbegin.
    if (pod.m_lFeederState != 1) {
      ScanMessage(DEV_MSG_CLEARINFOOFF, 0);
      a_devscanjob.blMessage = false;
      *a_pblEnd = false;
      return DEV_STS_SUCCESS;
    }
    // The latched event makes a stop or any other signal end the sleep early. Each pass then
    // rechecks commands before polling again.
    osthread.WaitForEvent(DevWaitLimit(DEV_WAIT_PAPERPOLL));
  }
}

// Step 8: the lamps warm up; scanbegin is sent again after each wait, and a
// wait lasts at least the warm-up minimum, so a device that tells no
// warm-up time is not asked in a tight loop. Sets *a_pblEnd when the thread
// ends with the status answered; else the scan begun (0).
EDEVSTS CDevImpl::ScanWarmUp(DevScanJob& a_devscanjob, EDEVSTS a_edevsts, bool* a_pblEnd) {
  DevScanState& s = m_scanstate;
  COsThread& osthread = *a_devscanjob.posthread;
  const EDBID_FIRMWARE edbidfirmware = s.edbidfirmwareUnit.load();
  CDevDevice& devdevice = *pod.m_pdevdevice;
  *a_pblEnd = true;
  s.pszStep.store("lamp warm-up");
  // Treated as milliseconds. The event text is whole seconds, truncated, so 2500 gives "2".
  long lTimeout = devdevice.GetLampWarmupTimeout();
  char szSeconds[32];
  std::snprintf(szSeconds, sizeof szSeconds, "%ld", lTimeout / 1000);
  SetDriverEvent(DEV_EVENT_LAMPSWARMING, szSeconds);
  // Starts as the warming-up status, so the first pass skips the success test and goes straight to
  // waiting.
  EDEVSTS edevsts = a_edevsts;
  for (;;) {
    const uint32_t u32Command = osthread.GetCommand();
    if (IsHalt(u32Command)) {
      devdevice.ScanRequestStop(edbidfirmware);
      ScanPushApplication(s.edevstsStop.load());
      return DEV_STS_SUCCESS;
    }
    if (u32Command != s_u32Run) {
      OsLog(OS_LOG_ERROR, "ScanThread: unrecognized eosthreadcmd...%d", static_cast<int>(u32Command));
      devdevice.ScanRequestStop(edbidfirmware);
      ScanPushApplication(DEV_STS_FAIL);
      return DEV_STS_FAIL;
    }
    // A stop request ends the warm-up with DEV_STS_CANCEL for the caller.
    if (s.blStopRequested.load()) {
      ScanPushApplication(DEV_STS_CANCEL);
      return DEV_STS_SUCCESS;
    }
    // Reached only after a resent scanbegin succeeded. The scan then goes on in ScanThreadRun.
    if (edevsts == DEV_STS_SUCCESS) {
      *a_pblEnd = false;
      return DEV_STS_SUCCESS;
    }
    if (devdevice.GetDeviceStatus() == DEV_DEVICESTATUS_OFFLINE) {
      OsLog(OS_LOG_ERROR, "ScanThread: device off-line...");
      devdevice.ScanRequestStop(edbidfirmware);
      ScanPushApplication(DEV_STS_DISCONNECTED);
      return DEV_STS_DISCONNECTED;
    }
    // A resent scanbegin may fail with something other than warming up. That status ends the job.
    if (edevsts != DEV_STS_LAMPSWARMINGUP) {
      OsLog(OS_LOG_ERROR, "ScanThread: ScanBegin fail %d...", static_cast<int>(edevsts));
      devdevice.ScanRequestStop(edbidfirmware);
      ScanPushApplication(edevsts);
      return edevsts;
    }
    // The wait is never below the minimum. For example, a device that reports 0 with a minimum of
    // 1000 is asked again only every 1000 ms.
    const long lWait = std::max(lTimeout, DevWaitLimit(DEV_WAIT_WARMUPMIN));
    // The warm-up message is shown once per job, and only for waits of 3000 ms or more. The
    // seconds are truncated, so 4500 ms shows 4.
    if (!a_devscanjob.blMessage && lWait >= s_lWarmupMessageMs) {
      ScanMessage(DEV_MSG_WARMUP, lWait / 1000);
      a_devscanjob.blMessage = true;
    }
    // A wake by a signal rather than the time-out loops back to the command checks without
    // resending. Scanbegin is only resent after a full wait.
    if (osthread.WaitForEvent(lWait) != OS_STS_TIMEOUT) continue;
    // Commands are checked again after the time-out, so a stop that raced with the wait is not
    // followed by another scanbegin.
    if (osthread.GetCommand() == s_u32Run && !s.blStopRequested.load()) {
      edevsts = devdevice.ScanBegin(edbidfirmware, pod.m_lCacheSize, false);
      // The device may report a new warm-up time after each scanbegin, and the next wait uses it.
      lTimeout = devdevice.GetLampWarmupTimeout();
      continue;
    }
    OsLogDebug(OS_LOG_INFO, "ScanThread: detected request to shutdown...");
    devdevice.ScanRequestStop(edbidfirmware);
    ScanPushApplication(s.edevstsStop.load());
    return DEV_STS_SUCCESS;
  }
}

// Step 11: until a pass ends the job.
EDEVSTS CDevImpl::ScanImageLoop(DevScanJob& a_devscanjob) {
  // Per-job pass state is reset here once, before the first pass. Passes then carry it from one
  // image to the next.
  a_devscanjob.uMultifeeds = 0;
  a_devscanjob.lPrinterIndex = -1;
  a_devscanjob.lPrinterIndexPrevious = -1;
  a_devscanjob.blStopSent = false;
  a_devscanjob.blBaffleSeen = false;
  a_devscanjob.blUserActionSeen = false;
  a_devscanjob.blFullNoted = false;
  EDEVSTS edevsts = DEV_STS_SUCCESS;
  // The body is empty: each pass does one step, and the loop ends when a pass reports the job's
  // end through edevsts.
  while (!ScanImagePass(a_devscanjob, &edevsts)) {
  }
  return edevsts;
}

// One pass of the image loop; true when the job ends with *a_pedevsts.
bool CDevImpl::ScanImagePass(DevScanJob& a_devscanjob, EDEVSTS* a_pedevsts) {
  DevScanState& s = m_scanstate;
  COsThread& osthread = *a_devscanjob.posthread;
  CDevDevice& devdevice = *pod.m_pdevdevice;
  const EDBID_FIRMWARE edbidfirmware = s.edbidfirmwareUnit.load();
  // Every job-ending path goes through this helper: an optional device stop, the caller's status
  // record, an optional callback, and the thread's status. It always returns true.
  auto fnEnd = [&](EDEVSTS a_edevstsPush, EDEVSTS a_edevstsEnd, bool a_blStop, bool a_blCallback) {
    if (a_blStop) devdevice.ScanRequestStop(edbidfirmware);
    ScanPushApplication(a_edevstsPush);
    if (a_blCallback) ScanCallImageAvailable();
    *a_pedevsts = a_edevstsEnd;
    return true;
  };
  // An off-line device is checked first on every pass, before commands, so disconnection ends the
  // job even during waits.
  if (devdevice.GetDeviceStatus() == DEV_DEVICESTATUS_OFFLINE) {
    OsLog(OS_LOG_ERROR, "ScanThread: device off-line...");
    return fnEnd(DEV_STS_DISCONNECTED, DEV_STS_DISCONNECTED, true, false);
  }
  const uint32_t u32Command = osthread.GetCommand();
  if (IsHalt(u32Command)) {
    OsLogDebug(OS_LOG_INFO, "ScanThread: OS_THREADCMD_HALT request...");
    const EDEVSTS edevstsStop = s.edevstsStop.load();
    return fnEnd(edevstsStop, edevstsStop, true, false);
  }
  if (u32Command != s_u32Run) {
    OsLog(OS_LOG_ERROR, "ScanThread: unrecognized eosthreadcmd...%d", static_cast<int>(u32Command));
    return fnEnd(DEV_STS_FAIL, DEV_STS_FAIL, true, false);
  }
  // The device is asked to stop only once. Later passes keep fetching, so the device can drain
  // until it answers end-of-job or an error.
  if (s.blStopRequested.load() && !a_devscanjob.blStopSent) {
    OsLog(OS_LOG_INFO, "ScanThread: ScanRequestStop...");
    const EDEVSTS edevsts = devdevice.ScanRequestStop(edbidfirmware);
    if (edevsts != DEV_STS_SUCCESS) {
      OsLog(OS_LOG_ERROR, "ScanThread: ScanRequestStop failed %d...", static_cast<int>(edevsts));
      return fnEnd(edevsts, edevsts, false, false);
    }
    a_devscanjob.blStopSent = true;
  }
  bool blFail = false;
  s.pszStep.store("user input");
  // The caller's user input is delivered to the device manager before each fetch, so the device
  // can act on it for the next image.
  ScanSendUserInput(&blFail);
  if (blFail) return fnEnd(DEV_STS_FAIL, DEV_STS_FAIL, false, false);
  // While this flag is set, each pass sleeps without a time-out and does nothing else. A signal
  // wakes it and the pass starts again from its checks.
  if (s.blWaitForCaller.load()) {
    OsLogDebug(OS_LOG_INFO, "ScanThread: Wait for getoutput from caller on paperondemand mode");
    osthread.WaitForEvent(-1);
    return false;
  }
  s.pszStep.store("image ends");
  // Images the caller ended are let go before the full-queue check, so freed space can count on
  // this same pass.
  ScanEndImages();
  // A full cache makes the pass return after a short wait without fetching. The next pass repeats
  // the stop and user-input checks.
  if (ScanBackPressure(a_devscanjob)) return false;
  s.pszStep.store("getoutput");

  OsLogDebug(OS_LOG_INFO, "ScanThread: image begin...");
  char* szDevice = s.szThreadDevice;
  // The device output goes into szThreadDevice, separate from szThreadNexil. ProcessImage can
  // therefore read the device image while library outputs and queue records use the other buffer.
  const EDEVSTS edevsts = devdevice.GetOutput(edbidfirmware, szDevice, sizeof s.szThreadDevice);
  switch (edevsts) {
    case DEV_STS_SUCCESS:
    // This status is handled as an image too. Only DEV_STS_SUCCESS clears blUserActionSeen,
    // though.
    case DEV_STS_ECDOCUSTOMLEARNFAIL:
      if (!Has(szDevice, "<reportimage>")) {
        OsLog(OS_LOG_ERROR, "ScanThread: image end (error)...");
        OsLog(OS_LOG_ERROR, "ScanThread: GetOutput return success but not reportimage...");
        return fnEnd(DEV_STS_FAIL, DEV_STS_FAIL, false, true);
      }
      if (edevsts == DEV_STS_SUCCESS) a_devscanjob.blUserActionSeen = false;
      return ScanHandleImage(a_devscanjob, edevsts, a_pedevsts);
    case DEV_STS_ENDOFJOB:
      OsLog(OS_LOG_INFO, "ScanThread: image end (DEV_STS_ENDOFJOB)...");
      // No-paper-at-end is flagged only when the job produced no image, the paper cannot be
      // detected, it is not a preview, and the source values match.
      if (!s.blImageProduced.load() && !s.blPaperDetectable && !s.blPreview && s.lPaperSource == 1 &&
          s.lScanSource.load() == 2) {
        SetNoPaperAtEnd(true);
      }
      return fnEnd(DEV_STS_ENDOFJOB, DEV_STS_ENDOFJOB, false, true);
    case DEV_STS_NOIMAGEAVAILABLE:
      OsLogDebug(OS_LOG_INFO, "ScanThread: getoutput (noimageavailable)...");
      // Re-arms the once-only full-queue log message for the next full stretch.
      a_devscanjob.blFullNoted = false;
      // Waits with no time-out for the device manager's imageavailable or another signal. Because
      // the event latches, a signal that arrived after the answer is not lost.
      osthread.WaitForEvent(-1);
      return false;
    case DEV_STS_ENDOFSHEET:
      OsLog(OS_LOG_INFO, "ScanThread: image end (DEV_STS_ENDOFSHEET)...");
      // Each sheet end resets the per-page image count to 1, both in preview and in normal scans.
      DeviceSetPageImageCount(1);
      if (!s.blPreview) {
        // A sheet that carried a baffle or user-action image does not advance the page count. With
        // 3 pages, a normal sheet gives 4 and a baffle sheet stays at 3.
        const bool blAdvance = !a_devscanjob.blBaffleSeen && !a_devscanjob.blUserActionSeen;
        if (blAdvance) {
          DeviceSetPageCount(DeviceGetPageCount() + 1);
          DeviceSetPageSideCount(DeviceGetPageSideCount() + 1);
        }
        if (s.blProcessing.load()) {
          NexilSetPageImageCount(1);
          if (blAdvance) {
            NexilSetPageCount(NexilGetPageCount() + 1);
            NexilSetPageSideCount(NexilGetPageSideCount() + 1);
          }
        }
      }
      // blImageProduced covers the whole job, so sheet ends before the first delivered image are
      // not reported to the caller.
      if (s.blImageProduced.load()) {
        ScanPushApplication(DEV_STS_ENDOFSHEET);
        ScanCallImageAvailable();
        // In paper-on-demand mode the next passes wait for the caller after each reported sheet.
        s.blWaitForCaller.store(s.blPaperOnDemand.load());
      }
      a_devscanjob.blBaffleSeen = false;
      a_devscanjob.blUserActionSeen = false;
      return false;
    case DEV_STS_USERACTION:
      // Marks the sheet so its end does not advance the page count. The image itself is handled
      // like any other.
      a_devscanjob.blUserActionSeen = true;
      if (!Has(szDevice, "<useraction>show")) OsLogDebug(OS_LOG_INFO, "ScanThread: useraction button...");
      return ScanHandleImage(a_devscanjob, edevsts, a_pedevsts);
    default:
      OsLog(OS_LOG_ERROR, "ScanThread: image end (error)...");
      OsLog(OS_LOG_ERROR, "ScanThread: error...%d", static_cast<int>(edevsts));
      // Any other status fails the job. The device is asked to stop and the caller is woken.
      return fnEnd(edevsts, edevsts, true, true);
  }
}

// The next record of a_pimgqueue, in the thread's buffer. Anything but a
// record (none left, or one Pop dropped, logged) ends the pass: the buffer
// would still hold the last record, and what is behind goes on the next pass.
bool CDevImpl::ScanPopRecord(CImgQueue* a_pimgqueue, const char* a_szWhat, EDEVSTS& a_edevsts) {
  // Records are read into szThreadNexil, the same buffer ProcessOutputs uses. Both run only on
  // this thread, so their uses never overlap.
  char* szText = m_scanstate.szThreadNexil;
  szText[0] = '\0';
  // Pop's status decides what follows. A full record and an end-of-output record both count as
  // something read.
  a_edevsts = a_pimgqueue->Pop(szText, DEV_SCAN_BUFFER_SIZE, nullptr, nullptr, nullptr, nullptr, nullptr, 0, false);
  if (a_edevsts == DEV_STS_SUCCESS || a_edevsts == DEV_STS_ENDOFOUTPUT) return true;
  if (a_edevsts != DEV_STS_NOIMAGEAVAILABLE)
    OsLog(OS_LOG_ERROR, "ScanThread: %s record not read...%d", a_szWhat, static_cast<int>(a_edevsts));
  return false;
}

// Step 11.4: the caller's user input, to the feeder's device manager.
void CDevImpl::ScanSendUserInput(bool* a_pblFail) {
  // With no queue there is nothing to deliver, and the step is skipped.
  CImgQueue* pimgqueue = pod.m_pimgqueueDeviceManagerScanThread;
  if (!pimgqueue) return;
  char* szText = m_scanstate.szThreadNexil;
  EDEVSTS edevsts;
  while (ScanPopRecord(pimgqueue, "user input", edevsts)) {
    // Each record is wrapped as pass-through text in a fresh task, one scanner call per record.
    COsXmlTask osxmltask("", DEV_SCAN_BUFFER_SIZE);
    osxmltask.StartTask(0, 0, nullptr);
    osxmltask.AddPassThrough(szText);
    osxmltask.FinalizeTask();
    OsLogDebug(OS_LOG_INFO, "ScanThread: message to device manager <\n%s>...", osxmltask.GetTaskBuffer());
    // User input always goes to the ADF unit's device manager, whichever unit is scanning.
    const char* szReply = pod.m_pdevdevice->ScannerEntry(DB_FIRMWARE_ADF, &osxmltask, 0);
    // A null reply or one without the success status stops delivery. Records still queued stay for
    // no one, because the pass ends the job with DEV_STS_FAIL.
    if (!szReply || !Has(szReply, "<status>success</status>")) {
      OsLog(OS_LOG_ERROR, "ScanThread: m_pimgqueueDeviceManagerScanThread failed %d...", 1);
      *a_pblFail = true;
      return;
    }
  }
}

// Step 11.6: the images the caller has ended.
void CDevImpl::ScanEndImages() {
  CImgQueue* pimgqueue = pod.m_pimgqueueImageEnd;
  if (!pimgqueue) return;
  char* szText = m_scanstate.szThreadNexil;
  const EDBID_FIRMWARE edbidfirmware = m_scanstate.edbidfirmwareUnit.load();
  EDEVSTS edevsts;
  while (ScanPopRecord(pimgqueue, "image end", edevsts)) {
    // A record popped with DEV_STS_SUCCESS goes straight to the library's image end. End-of-output
    // records, and every record when there is no library, go through ImageEnd.
    if (edevsts == DEV_STS_SUCCESS && pod.m_pdevnexil) {
      pod.m_pdevnexil->ImageEnd(edbidfirmware, szText);
    } else {
      ImageEnd(szText, true);
    }
  }
}

// Step 11.7: with the image library, no more images are fetched while the
// caller has a full cache waiting. True when the pass waited.
bool CDevImpl::ScanBackPressure(DevScanJob& a_devscanjob) {
  CImgQueue* pimgqueue = pod.m_pimgqueueApplication;
  // The check applies only on the library path and only when the application queue exists.
  if (!m_scanstate.blProcessing.load() || !pimgqueue) return false;
  // The capacity is the cache size, but never below 1, so a cache size of 0 or less still makes
  // one waiting record count as full.
  if (!pimgqueue->IsFull(static_cast<unsigned int>(std::max(1L, pod.m_lCacheSize)))) return false;
  // Unless the caller has already been signalled, blank markers at the head are dropped. Dropping
  // stops at the first record of another kind.
  if (!IsImageAvailableSignalled()) {
    // Blank outputs were let go at the library when they were discarded;
    // only their markers are left to drop.
    OsLog(OS_LOG_INFO, "The scan queue is full. Try to unplug the scan queue by sending imageends...");
    while (pimgqueue->PeekAtEdevsts() == DEV_STS_BLANKIMAGE)
      pimgqueue->Pop(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, false);
  }
  // Logged once per full stretch. A noimageavailable answer re-arms the message.
  if (!a_devscanjob.blFullNoted) {
    OsLog(OS_LOG_INFO, "The scan queue is full, so we're doing some waits...%d", static_cast<int>(pod.m_lCacheSize));
    a_devscanjob.blFullNoted = true;
  }
  // The wait is 100 ms or until a signal, such as an image end from the caller, wakes it sooner.
  a_devscanjob.posthread->WaitForEvent(s_lFullWaitMs);
  return true;
}

// Step 11.10: one device image. True when the job ends with *a_pedevstsEnd.
bool CDevImpl::ScanHandleImage(DevScanJob& a_devscanjob, EDEVSTS a_edevsts, EDEVSTS* a_pedevstsEnd) {
  DevScanState& s = m_scanstate;
  const char* szDevice = s.szThreadDevice;
  char szValue[64];
  // The printer index changes only when the element is present. The old value is kept as the
  // previous index for the multifeed test below.
  Element(szDevice, "<printerindex>", "</printerindex>", szValue, sizeof szValue);
  if (szValue[0]) {
    a_devscanjob.lPrinterIndexPrevious = a_devscanjob.lPrinterIndex;
    // strtol reads base 10, so non-numeric text gives 0.
    a_devscanjob.lPrinterIndex = std::strtol(szValue, nullptr, 10);
    SetPrinterIndex(a_devscanjob.lPrinterIndex);
  }
  Element(szDevice, "<multifeed>", "</multifeed>", szValue, sizeof szValue);
  // Both sides of one sheet share the printer index: one multifeed.
  const bool blSameSheet =
      a_devscanjob.uMultifeeds > 0 && a_devscanjob.lPrinterIndex == a_devscanjob.lPrinterIndexPrevious;
  // For example, a multifeed at index 7 makes the count 1. The other side, also at index 7, is the
  // same sheet and is not counted. A multifeed at index 8 makes it 2.
  if (!blSameSheet && std::strcmp(szValue, "true") == 0) ++a_devscanjob.uMultifeeds;
  Element(szDevice, "<imagetype>", "</imagetype>", szValue, sizeof szValue);
  const bool blBaffle = std::strcmp(szValue, "bafflebackground") == 0;
  if (blBaffle) a_devscanjob.blBaffleSeen = true;

  // On the library path, ProcessImage does all the work for the image. Success keeps the loop
  // going, and any other status ends the job after a device stop.
  if (s.blProcessing.load()) {
    const EDEVSTS edevsts = ProcessImage(a_devscanjob.posthread, a_edevsts, szDevice);
    if (edevsts == DEV_STS_SUCCESS) return false;
    if (edevsts != DEV_STS_CANCEL) OsLog(OS_LOG_ERROR, "ScanThread: ProcessImage failed...%d", static_cast<int>(edevsts));
    pod.m_pdevdevice->ScanRequestStop(s.edbidfirmwareUnit.load());
    ScanPushApplication(edevsts);
    *a_pedevstsEnd = edevsts;
    return true;
  }
  const bool blUserAction = Has(szDevice, "<useraction>");
  char szPatch[64];
  // The direct path reads the patch from <patchtype>, while ProcessImage reads it from
  // <imagetype>.
  Element(szDevice, "<patchdetected>", "</patchdetected>", szValue, sizeof szValue);
  Element(szDevice, "<patchtype>", "</patchtype>", szPatch, sizeof szPatch);
  // Baffle, toggle-patch and blank images are ended at once. They never reach the caller and do
  // not mark the job as having produced an image.
  if (blBaffle) {
    OsLog(OS_LOG_INFO, "ScanThread: image end (baffle)...");
    ImageEnd(szDevice, true);
  } else if (s.blTogglePatch && std::strcmp(szValue, "true") == 0 && std::strcmp(szPatch, "patchtype4") == 0) {
    OsLog(OS_LOG_INFO, "ScanThread: image end (toggle)...");
    ImageEnd(szDevice, true);
  } else if (!blUserAction && DiscardBlankImage(szDevice)) {
    ImageEnd(szDevice, true);
    s.blBlankDiscarded.store(true);
    OsLog(OS_LOG_INFO, "ScanThread: image end (blank)...");
  } else {
    s.blImageProduced.store(true);
    OsLogDebug(OS_LOG_INFO, "imgqueue: ScanThread (Scan)...");
    // With a nonzero debug level, the push is asked to dump the image.
    const bool blDump = g_poslog && g_poslog->GetDebugLevel();
    // Expected before the caller can have it: a caller ending it at once
    // must find it.
    bool blExpected = false;
    // With no image-end queue, blExpected stays false, and every image other than a user-action
    // image is refused.
    if (!blUserAction && pod.m_pimgqueueExpectedImageEnd) {
      OsLogDebug(OS_LOG_INFO, "imgqueue: ScanThread (ImageEnd)...");
      blExpected = pod.m_pimgqueueExpectedImageEnd->Push(DEV_STS_ENDOFOUTPUT, szDevice, szDevice, 0, 0, 0, 0, 0,
                                                         false) == OS_STS_SUCCESS;
    }
    // A user-action image needs no expected image end. Any other image is offered to the caller
    // only once its expected record was taken.
    const bool blQueued =
        (blUserAction || blExpected) && pod.m_pimgqueueApplication &&
        pod.m_pimgqueueApplication->Push(a_edevsts, szDevice, nullptr, static_cast<int>(DeviceGetImageCount()),
                                         static_cast<int>(DeviceGetPageCount()),
                                         static_cast<int>(DeviceGetPageImageCount()),
                                         static_cast<int>(DeviceGetPageSideCount()), 0, blDump) == OS_STS_SUCCESS;
    if (!blQueued) {
      // The refusal pushes the caller's final status itself. The pass only sets the thread's end
      // status.
      ScanRefuseImage(blExpected, blUserAction);
      *a_pedevstsEnd = DEV_STS_LOWMEMORY;
      return true;
    }
    OsLogDebug(OS_LOG_INFO, "ScanThread: image end (success)...");
    // Counts go up only after the caller has the image. User-action images and preview images are
    // not counted.
    if (!blUserAction && !s.blPreview) {
      DeviceSetImageCount(DeviceGetImageCount() + 1);
      DeviceSetPageImageCount(DeviceGetPageImageCount() + 1);
    }
  }
  return false;
}

// An image the caller's queues could not take: the device lets it go at
// once (held, it would count against the device's buffers until scanend),
// and the scan fails rather than go on without it.
void CDevImpl::ScanRefuseImage(bool a_blExpected, bool a_blUserAction) {
  DevScanState& s = m_scanstate;
  const char* szDevice = s.szThreadDevice;
  // Without its awaited image end it was never offered to the caller.
  OsLog(OS_LOG_ERROR, a_blExpected || a_blUserAction ? "ScanThread: the application queue took no image..."
                                                     : "ScanThread: the image-end queue took no image...");
  // The expected record is removed by exact text match, so a later image end cannot find a record
  // for an image the caller never got.
  if (a_blExpected) {
    pod.m_pimgqueueExpectedImageEnd->Remove(
        [szDevice](const char* a_szQueued) { return std::strcmp(a_szQueued, szDevice) == 0; });
  }
  // A user-action image has no image end expected, so only other images are let go here.
  if (!a_blUserAction) ImageEnd(szDevice, true);
  // Stops the device and tells the caller DEV_STS_LOWMEMORY, the same status the pass ends the
  // thread with.
  pod.m_pdevdevice->ScanRequestStop(s.edbidfirmwareUnit.load());
  ScanPushApplication(DEV_STS_LOWMEMORY);
}

// Step 12: whatever the path, the caller hears of the end, and the job is
// counted.
void CDevImpl::ScanThreadEnd(DevScanJob& a_devscanjob, EDEVSTS a_edevsts) {
  DevScanState& s = m_scanstate;
  EDEVSTS edevsts = a_edevsts;
  s.pszStep.store("end");
  OsLog(OS_LOG_INFO, "Exiting thread... edevsts=%d", static_cast<int>(edevsts));
  // A message still on screen is cleared unless the device was disconnected.
  if (edevsts != DEV_STS_DISCONNECTED && a_devscanjob.blMessage) ScanMessage(DEV_MSG_CLEARINFOOFF, 0);
  // DEV_STS_ENDOFJOB never sets a last-error text. Other statuses do so only when they appear in
  // the table.
  if (edevsts != DEV_STS_ENDOFJOB) {
    for (const DevScanError& devscanerror : s_adevscanerror) {
      if (devscanerror.edevsts == edevsts) SetLastErrorText(devscanerror.szText);
    }
  }
  // Multifeed and jam raise their own events. Image-available is raised for any other status,
  // except a normal end-of-job after images were delivered, which raises none of these three.
  if (edevsts == DEV_STS_DOUBLEDOCUMENT) {
    SetDriverEvent(DEV_EVENT_MULTIFEED, nullptr);
  } else if (edevsts == DEV_STS_PAPERJAM) {
    SetDriverEvent(DEV_EVENT_PAPERJAM, nullptr);
  } else if (edevsts != DEV_STS_ENDOFJOB || !s.blImageProduced.load()) {
    SetDriverEvent(DEV_EVENT_IMAGEAVAILABLE, nullptr);
  }
  // An off-line device turns any status into DEV_STS_DISCONNECTED. The accumulators and scan
  // history below then record it that way.
  if (edevsts == DEV_STS_DISCONNECTED ||
      (pod.m_pdevdevice && pod.m_pdevdevice->GetDeviceStatus() == DEV_DEVICESTATUS_OFFLINE)) {
    SetDriverEvent(DEV_EVENT_DEVICEOFFLINE, nullptr);
    edevsts = DEV_STS_DISCONNECTED;
    s.blEndedDisconnected.store(true);
  }
  // The library's closing step runs only when this run used it.
  if (s.blProcessing.load()) ProcessImageCleanup();
  // The differences can be negative if counts were lowered during the job. The history clamps them
  // to 0.
  const long lImages = DeviceGetImageCount() - a_devscanjob.lImageCountStart;
  const long lSheets = DeviceGetPageCount() - a_devscanjob.lPageCountStart;
  // Advances the printer index by one when the job produced at least one device image.
  if (lImages > 0) SetPrinterIndex(GetPrinterIndex() + 1);
  SetPrinterIndex();

  // The database lock is held from here to the end of the function, covering the setting read, the
  // accumulators and the history.
  CDbLockGuard dblockguard;
  CDatabase* pdatabase = pod.m_pdatabase;
  unsigned int uMultifeeds = a_devscanjob.uMultifeeds;
  // A multifeed end counts one extra multifeed unless the multifeed response setting is
  // end-of-job-generate-image.
  if (edevsts == DEV_STS_DOUBLEDOCUMENT && pdatabase &&
      pdatabase->GetCurrentLongFromId(DB_ID_MULTIFEEDRESPONSE) != DB_ID_MULTIFEEDRESPONSE_ENUM_ENDOFJOBGENERATEIMAGE) {
    ++uMultifeeds;
  }
  const unsigned int uPaperJam = edevsts == DEV_STS_PAPERJAM ? 1 : 0;
  // Any status outside these five counts as one other error, for example DEV_STS_LOWMEMORY or
  // DEV_STS_CANCEL.
  const bool blOther = edevsts != DEV_STS_SUCCESS && edevsts != DEV_STS_DOUBLEDOCUMENT &&
                       edevsts != DEV_STS_ENDOFJOB && edevsts != DEV_STS_NOIMAGEAVAILABLE &&
                       edevsts != DEV_STS_PAPERJAM;
  const EDBID_FIRMWARE edbidfirmware = s.edbidfirmwareUnit.load();
  if (pod.m_pdevdata && pdatabase) {
    pod.m_pdevdata->IncrementAccumulators(edbidfirmware, true, uMultifeeds, true, uPaperJam, true, blOther ? 1 : 0,
                                          pdatabase);
    // The history records the final status, including a DISCONNECTED override, along with the
    // start time and this job's image and sheet counts.
    pod.m_pdevdata->CreateScanHistory(edbidfirmware, pdatabase, edevsts, &a_devscanjob.ostimerecordStart,
                                      uMultifeeds, static_cast<unsigned int>(std::max(0L, lImages)),
                                      static_cast<unsigned int>(std::max(0L, lSheets)));
  }
}
