// The driver's scan control: a scan started and ended with the database
// states and GUI notices around it, and one image fetched with the device
// statuses that become messages in the GUI. The device facade is called
// with the database lock given up: its scan operations wait for the scan
// thread and the scanner.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbconfig.h"
#include "db_cdblock.h"
#include "dev_cdev.h"
#include "drv_cdriver.h"
#include "drv_cdrvassistant.h"
#include "drv_cdrvcommandfsm.h"
#include "drv_cdrvgui.h"
#include "os_coslog.h"

namespace {

// Database state bit cleared at each scan's start.
constexpr EDBSTATE s_edbstateScanStart = DB_STATE_USERACTION;

// The GUI's dialogs and messages of a scan.
constexpr int32_t s_i32DialogStartFailed = 4;
constexpr int32_t s_i32MessageStartFailed = 21;
constexpr int32_t s_i32DialogScan = 6;
constexpr int32_t s_i32MessageError = 8;
constexpr int32_t s_i32MessageMultifeed = 11;
constexpr int32_t s_i32MessageNoMedia = 12;
constexpr int32_t s_i32MessagePaperJam = 13;

// Capability values the scan control sets and reads.
constexpr long s_lPreviewOff = 1;
constexpr long s_lPreviewOn = 2;
constexpr long s_lIndicatorsOn = 2;

}  // namespace

// With no GUI attached this returns DRV_GUI_STS_NOGUI and touches nothing. Otherwise the action is
// also stamped into the caller's parameter block, so the GUI sees the same action in both its
// arguments.
EOSSTS CDriver::GuiAction(EDRVGUIACTION a_edrvguiaction, CDrvGuiBase* a_pdrvguibase) {
  if (!m_pdrvgui) return DRV_GUI_STS_NOGUI;
  if (a_pdrvguibase) a_pdrvguibase->edrvguiaction = a_edrvguiaction;
  return m_pdrvgui->Action(a_edrvguiaction, a_pdrvguibase);
}

// Packs one dialog message into a stack parameter block: the dialog goes in i32Value, the flag in
// lValue. The text pointer is passed through as given, so a null text stays null.
EOSSTS CDriver::GuiMessage(EDRVGUIACTION a_edrvguiaction, int32_t a_i32Dialog, int32_t a_i32Message,
                           const char* a_szText, long a_lFlag) {
  CDrvGuiBase drvguibase;
  drvguibase.i32Value = a_i32Dialog;
  drvguibase.i32Message = a_i32Message;
  drvguibase.szText = a_szText;
  drvguibase.lValue = a_lFlag;
  return GuiAction(a_edrvguiaction, &drvguibase);
}

// Takes the database lock for the one write. A refused write is only logged at debug level and
// never reaches the caller, so the scan goes on with the old value.
void CDriver::SetLong(EDBID a_edbid, long a_lValue) {
  CDbLockGuard dblockguard;
  const EDBSTS edbsts = m_pdatabase->SetCurrentLongFromId(a_edbid, a_lValue, false);
  if (edbsts != DB_STS_SUCCESS)
    OsLogDebug(OS_LOG_INFO, "set of %d to %ld refused...%d", static_cast<int>(a_edbid), a_lValue,
               static_cast<int>(edbsts));
}

// ---------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------
EOSSTS CDriver::ScanBegin(EDRVSCANTYPE a_edrvscantype, bool a_blAttributes) {
  // Neither a database nor a device means no scan can be started or ended. It returns at once,
  // without the error report or the GUI notices that a failed start gets.
  if (!m_pdatabase || !m_pdev) {
    OsLog(OS_LOG_ERROR, "ScanBegin without a device...");
    return OS_STS_FAIL;
  }
  // A type the driver does not know changes nothing: there is no scan to end.
  if (a_edrvscantype < DRV_SCANTYPE_NORMAL || a_edrvscantype > DRV_SCANTYPE_AUTOCOLORLEARN) {
    OsLog(OS_LOG_ERROR, "Unrecognized scantype...%d", static_cast<int>(a_edrvscantype));
    return OS_STS_FAIL;
  }
  // Runs before the start on every accepted type. A later ScanEnd(true) from the failure path
  // stops the rescan thread again.
  AllowRescan();
  const EDEVSTS edevsts = StartScan(a_edrvscantype, a_blAttributes);
  if (edevsts == DEV_STS_SUCCESS) return OS_STS_SUCCESS;
  {
    CDbLockGuard dblockguard;
    m_pdatabase->CreateTaskReportStatus(m_pdev->GetLexiconStatus(edevsts), nullptr);
  }
  // A cancel skips the error dialog. Both a cancel and a failure still tell the GUI the scan ended
  // and run ScanEnd(true), so the device, assistant and rescan thread are wound down.
  if (edevsts != DEV_STS_CANCEL) {
    const char* szLabel;
    {
      CDbLockGuard dblockguard;
      // The label is fetched under the lock and used after the lock is released. The pointer has
      // to stay valid past the guard's scope.
      szLabel = m_pdatabase->LabelGet("messageerror", "failed to start scan...", -1);
    }
    GuiMessage(DRV_GUIACTION_MESSAGEMANAGERANDWAITFOROK, s_i32DialogStartFailed, s_i32MessageStartFailed, szLabel, 0);
  }
  GuiMessage(DRV_GUIACTION_SETSTATE, GUI_STATE_SCANENDED, 0, nullptr, 0);
  ScanEnd(true);
  return OS_STS_FAIL;
}

// The GUI's queries answer 0 for yes: a cancel was pressed when
// REQUESTCANCELPRESSED answers 0.
EDEVSTS CDriver::StartScan(EDRVSCANTYPE a_edrvscantype, bool a_blAttributes) {
  // Clears the got-image flag so that EndOfOutput judges "no media" only by images of this scan.
  SetGotImage(false);
  {
    CDbLockGuard dblockguard;
    m_pdatabase->ClearDbState(s_edbstateScanStart);
    m_pdatabase->NotifyResetAll();
  }
  {
    // Any scan still on the device is ended first, with the database lock given up. The device's
    // ScanEnd joins the scan thread, which can take up to DEV_WAIT_SCANTHREADSTOP.
    CDbLockRelease dblockrelease;
    m_pdev->ScanEnd();
  }
  // Every type other than normal and preview reaches the default branch, since ScanBegin already
  // limited the range. That branch marks the database as a learn scan, which MessagesShown then
  // uses to keep the GUI's messages off.
  switch (a_edrvscantype) {
    case DRV_SCANTYPE_NORMAL:
      SetLong(DB_ID_PREVIEWMODE, s_lPreviewOff);
      if (m_pdrvassistant) m_pdrvassistant->Action(DRV_ASSISTANTACTION_SCANBEGIN, nullptr);
      break;
    case DRV_SCANTYPE_PREVIEW: SetLong(DB_ID_PREVIEWMODE, s_lPreviewOn); break;
    default:
      SetLong(DB_ID_PREVIEWMODE, s_lPreviewOff);
      m_pdatabase->SetDbState(DB_STATE_LEARNSCAN);
      break;
  }
  GuiMessage(DRV_GUIACTION_SETSTATE, GUI_STATE_SCANSTARTED, 0, nullptr, 0);
  // The lock stays released until the method returns. SetAttributes, the device's ScanBegin and
  // the GUI queries below all run without the database lock.
  CDbLockRelease dblockrelease;
  EOSSTS eossts = m_pdev->SetAttributes(false, a_blAttributes);
  if (eossts != OS_STS_SUCCESS) {
    OsLogDebug(OS_LOG_INFO, "SetAttributes failed...%d", static_cast<int>(eossts));
    return static_cast<EDEVSTS>(eossts);
  }
  // Skips the device start only when a cancel was already pressed, because 0 (success) means yes.
  // A failed device start returns its status cast to EDEVSTS, and ScanBegin then reports it.
  if (GuiAction(DRV_GUIACTION_REQUESTCANCELPRESSED) != OS_STS_SUCCESS) {
    eossts = m_pdev->ScanBegin();
    if (eossts != OS_STS_SUCCESS) {
      OsLogDebug(OS_LOG_INFO, "ScanBegin failed...%d", static_cast<int>(eossts));
      return static_cast<EDEVSTS>(eossts);
    }
  }
  // Asks again after the device start, so a cancel pressed while the scanner was starting still
  // ends the scan with DEV_STS_CANCEL.
  if (GuiAction(DRV_GUIACTION_REQUESTCANCELPRESSED) == OS_STS_SUCCESS) {
    OsLogDebug(OS_LOG_INFO, "Cancel detected...");
    return DEV_STS_CANCEL;
  }
  // The front end's dialog gives way to the scan.
  if (m_pdrvcommandfsm) m_pdrvcommandfsm->ScanBegan();
  return DEV_STS_SUCCESS;
}

// A zero scan serial ends whatever scan the device has. A non-zero one is compared with the
// device's serial first, with the database lock given up.
EOSSTS CDriver::ScanEnd(bool a_blDeleteRescanThread, uint64_t a_u64Scan) {
  // Another's scan began since: it is not this caller's to end.
  if (a_u64Scan != 0 && m_pdev) {
    CDbLockRelease dblockrelease;
    if (m_pdev->ScanSerial() != a_u64Scan) return OS_STS_SUCCESS;
  }
  if (a_blDeleteRescanThread) StopRescanThread();
  if (m_pdrvassistant) m_pdrvassistant->Action(DRV_ASSISTANTACTION_SCANEND, nullptr);
  if (m_pdev) {
    CDbLockRelease dblockrelease;
    m_pdev->ScanEnd(a_u64Scan);
  }
  // Only touched when a database exists. It goes through SetLong, so a refusal is only logged.
  if (m_pdatabase) SetLong(DB_ID_PREVIEWIMAGEACQUIRE, 1);
  GuiAction(DRV_GUIACTION_RESETFLAGS);
  return OS_STS_SUCCESS;
}

EOSSTS CDriver::ImageQueuePush(bool a_blToApplication, EDEVSTS a_edevsts, const char* a_szText) {
  return m_pdev ? m_pdev->ImageQueuePush(a_blToApplication, a_edevsts, a_szText) : OS_STS_SUCCESS;
}

// ---------------------------------------------------------------------------
// One image
// ---------------------------------------------------------------------------
// The GUI's queries answer 0 for yes; "non-zero" below is as the bridge
// answers them.
bool CDriver::MessagesShown() {
  // Learn scans never show messages, whatever the indicator settings say.
  if (m_pdatabase->TestDbState(DB_STATE_LEARNSCAN)) return false;
  bool blIndicatorsOn;
  bool blIndicatorsMode;
  {
    CDbLockGuard dblockguard;
    blIndicatorsOn = m_pdatabase->GetCurrentLongFromId(DB_ID_INDICATORS) == s_lIndicatorsOn;
    CDbDatum* pdbdatum = m_pdatabase->Find(DB_ID_INDICATORSMODE);
    // A missing indicators-mode datum counts as showing messages. Otherwise one of enum items 2 or
    // 4 must be current.
    blIndicatorsMode =
        !pdbdatum || m_pdatabase->EnumHasCurrentItem(pdbdatum, 2) || m_pdatabase->EnumHasCurrentItem(pdbdatum, 4);
  }
  if (!blIndicatorsMode) return false;
  // GETSHOWUI answers 0 for yes. When the UI is not shown, messages need the indicators capability
  // set to s_lIndicatorsOn.
  if (GuiAction(DRV_GUIACTION_GETSHOWUI) != OS_STS_SUCCESS && !blIndicatorsOn) return false;
  return GuiAction(DRV_GUIACTION_ECDOCUSTOMLEARNPRESSED) != OS_STS_SUCCESS;
}

EDEVSTS CDriver::GetOutput(char* a_szBuffer, int a_iSize, int* a_piImageCount, int* a_piSheetCount,
                           int* a_piSheetImageCount, uint64_t a_u64Scan) {
  if (!m_pdatabase || !m_pdev) {
    OsLog(OS_LOG_ERROR, "GetOutput without a device...");
    return DEV_STS_FAIL;
  }
  // Worked out before the device call, since that call can block for up to DEV_WAIT_PAPERONDEMAND
  // on a paper-on-demand scan. The same answer then decides every message below.
  const bool blMessages = MessagesShown();
  EDEVSTS edevsts;
  {
    CDbLockRelease dblockrelease;
    edevsts = m_pdev->GetOutput(a_szBuffer, a_iSize, a_piImageCount, a_piSheetCount, a_piSheetImageCount, a_u64Scan);
  }
  const char* szLabel = nullptr;
  switch (edevsts) {
    case DEV_STS_SUCCESS: SetGotImage(true); return edevsts;
    // Busy and no-image both reach the caller as DEV_STS_NOIMAGEAVAILABLE, so the caller asks
    // again either way.
    case DEV_STS_BUSY:
    case DEV_STS_NOIMAGEAVAILABLE: return DEV_STS_NOIMAGEAVAILABLE;
    case DEV_STS_CANCEL:
    case DEV_STS_COVEROPEN:
    case DEV_STS_DISCONNECTED:
    case DEV_STS_ECDOCUSTOMLEARNFAIL:
    case DEV_STS_ENDOFSHEET: return edevsts;
    // Jam and multifeed pick their message by status. The status is still returned unchanged
    // whether or not the message was shown.
    case DEV_STS_DOUBLEDOCUMENT:
    case DEV_STS_PAPERJAM:
      if (blMessages) {
        GuiMessage(DRV_GUIACTION_MESSAGEMANAGER, s_i32DialogScan,
                   edevsts == DEV_STS_PAPERJAM ? s_i32MessagePaperJam : s_i32MessageMultifeed, nullptr, 0);
        GuiMessage(DRV_GUIACTION_TESTINFOBOX, 0, -1, nullptr, 0);
      }
      return edevsts;
    case DEV_STS_ENDOFJOB:
    case DEV_STS_NOMEDIA: return EndOfOutput(edevsts, blMessages);
    case DEV_STS_LOWMEMORY:
      ShowProcessError("Not enough memory...", "messagelowmemory", "messagelowmemory...", blMessages);
      return edevsts;
    case DEV_STS_PROCESSERROR:
      ShowProcessError("Nexil error...", "messageerror", "messageerror...", blMessages);
      return edevsts;
    // The device wants input from the user. The assistant is bounced and the buffer handed back to
    // the device, then the caller is told there is no image yet, so it asks again.
    case DEV_STS_USERINPUT:
      if (m_pdrvassistant) m_pdrvassistant->Bounce();
      {
        CDbLockRelease dblockrelease;
        m_pdev->UserInput(a_szBuffer);
      }
      return DEV_STS_NOIMAGEAVAILABLE;
    // Every status not named above shows the generic error label, with flag 1 where the other scan
    // messages pass 0. The status itself is returned as it came.
    default:
      if (blMessages) {
        {
          CDbLockGuard dblockguard;
          szLabel = m_pdatabase->LabelGet("messageerror", "failed to start scan...", -1);
        }
        GuiMessage(DRV_GUIACTION_MESSAGEMANAGER, s_i32DialogScan, s_i32MessageError, szLabel, 1);
      }
      return edevsts;
  }
}

// A batch that ended without an image is "no media" for the front ends that
// asked for it, unless an image may still come from elsewhere.
EDEVSTS CDriver::EndOfOutput(EDEVSTS a_edevsts, bool a_blMessages) {
  // Read with the lock given up because it is a device call.
  bool blDiscardBlank;
  {
    CDbLockRelease dblockrelease;
    blDiscardBlank = m_pdev->IsDiscardBlankImage();
  }
  // Example: an end of job after one image was fetched returns DEV_STS_ENDOFJOB unchanged. The
  // same end with no image, blank discard off and no flatbed rescan goes on to the no-media
  // message.
  if (GotImage() || blDiscardBlank || NeedRescanFromFlatbed()) return a_edevsts;
  if (a_blMessages) {
    GuiMessage(DRV_GUIACTION_MESSAGEMANAGER, s_i32DialogScan, s_i32MessageNoMedia, nullptr, 0);
    GuiMessage(DRV_GUIACTION_TESTINFOBOX, 0, -1, nullptr, 0);
  }
  CDbLockGuard dblockguard;
  // A non-zero "usenomedia" setting turns an end of job into DEV_STS_NOMEDIA. With 0 the status
  // comes back as it arrived, so DEV_STS_NOMEDIA stays DEV_STS_NOMEDIA.
  return m_pdatabase->ConfigGetNumber("usenomedia", DB_CONFIGTARGET_COMMON) != 0 ? DEV_STS_NOMEDIA : a_edevsts;
}

// Shown once per count the GUI keeps.
void CDriver::ShowProcessError(const char* a_szLastError, const char* a_szLabel, const char* a_szDefault,
                               bool a_blMessages) {
  // GETMESSAGECOUNT answering 0 (yes) means this error was already shown. Only the first report
  // sets the count, records the last error text and may show the dialog.
  if (GuiAction(DRV_GUIACTION_GETMESSAGECOUNT) == OS_STS_SUCCESS) return;
  GuiAction(DRV_GUIACTION_SETMESSAGECOUNT);
  // The error text is recorded even when messages are off, before the a_blMessages check.
  m_pdev->SetLastErrorText(a_szLastError);
  if (!a_blMessages) return;
  const char* szLabel;
  {
    CDbLockGuard dblockguard;
    szLabel = m_pdatabase->LabelGet(a_szLabel, a_szDefault, -1);
  }
  GuiMessage(DRV_GUIACTION_MESSAGEMANAGERANDWAITFOROK, s_i32DialogScan, s_i32MessageError, szLabel, 0);
}
