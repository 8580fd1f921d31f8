// The command state machine: its three tables, the check before a task and
// the move after it.
#include "drv_cdrvcommandfsm.h"

#include <cstring>

#include "drv_cdrvgui.h"
#include "os_coslog.h"

namespace {
// Short names for the states, used only to keep the transition table's rows readable.
constexpr EDRVSTATE C = DRV_STATE_CLOSED;
constexpr EDRVSTATE O = DRV_STATE_OPENED;
constexpr EDRVSTATE I = DRV_STATE_INITIALIZED;
constexpr EDRVSTATE S = DRV_STATE_SCAN;
constexpr EDRVSTATE CAL = DRV_STATE_CALIBRATE;
constexpr EDRVSTATE DIA = DRV_STATE_DIAGNOSTIC;
constexpr EDRVSTATE DWN = DRV_STATE_DOWNLOAD;
constexpr EDRVSTATE ECD = DRV_STATE_ECDOCUSTOM;
constexpr EDRVSTATE UI = DRV_STATE_UI;

// Data-source states written to the log.
constexpr long s_lDsClosed = 1;
constexpr long s_lDsOpened = 3;
constexpr long s_lDsSession = 4;
constexpr long s_lDsActive = 5;  // a scan or the front end's dialog
constexpr long s_lDsImage = 6;

// Without a global logger the state goes nowhere.
void SetDsState(long a_lDsState) {
  if (g_poslog) g_poslog->SetDsState(a_lDsState);
}

// A null command reads as DRV_COMMAND_UNDEFINED, so ScanBegan can test the pending command without
// a null check.
EDRVCOMMAND CommandOf(const DrvCommand* a_pdrvcommand) {
  return a_pdrvcommand ? a_pdrvcommand->edrvcommand : DRV_COMMAND_UNDEFINED;
}
}  // namespace

// Searches stop at the DRV_STATE_LAST row, so that row must stay last and new states go before it.
const DrvState CDrvCommandFsm::s_adrvstate[] = {
    {DRV_STATE_CLOSED, "Closed"},         {DRV_STATE_OPENED, "Opened"},
    {DRV_STATE_INITIALIZED, "Initialized"}, {DRV_STATE_SCAN, "Scan"},
    {DRV_STATE_CALIBRATE, "Calibrate"},   {DRV_STATE_DIAGNOSTIC, "Diagnostic"},
    {DRV_STATE_DOWNLOAD, "Download"},     {DRV_STATE_ECDOCUSTOM, "Ecdocustom"},
    {DRV_STATE_UI, "UI"},                 {DRV_STATE_LAST, ""},
};

// Tags are matched as substrings of the task's XML, walking the table from the top. If a task held
// two known tags, the one listed earlier here would win.
const DrvCommand CDrvCommandFsm::s_adrvcommand[] = {
    {DRV_COMMAND_AUTOCOLORLEARN, "<autocolorlearn>"},
    {DRV_COMMAND_CALIBRATEBEGIN, "<calibratebegin>"},
    {DRV_COMMAND_CALIBRATEEND, "<calibrateend>"},
    {DRV_COMMAND_CALIBRATERESET, "<calibratereset>"},
    {DRV_COMMAND_CALIBRATERUN, "<calibraterun>"},
    {DRV_COMMAND_CALIBRATESTATUS, "<calibratestatus>"},
    {DRV_COMMAND_CREATE, "<create>"},
    {DRV_COMMAND_DESTROY, "<destroy>"},
    {DRV_COMMAND_DIAGNOSTICBEGIN, "<diagnosticbegin>"},
    {DRV_COMMAND_DIAGNOSTICEND, "<diagnosticend>"},
    {DRV_COMMAND_DIAGNOSTICRUN, "<diagnosticrun>"},
    {DRV_COMMAND_DOWNLOADBEGIN, "<downloadbegin>"},
    {DRV_COMMAND_DOWNLOADEND, "<downloadend>"},
    {DRV_COMMAND_DOWNLOADRUN, "<downloadrun>"},
    {DRV_COMMAND_ECDOCUSTOMBEGIN, "<ecdocustombegin>"},
    {DRV_COMMAND_ECDOCUSTOMDELETE, "<ecdocustomdelete>"},
    {DRV_COMMAND_ECDOCUSTOMEND, "<ecdocustomend>"},
    {DRV_COMMAND_ECDOCUSTOMEXPORT, "<ecdocustomexport>"},
    {DRV_COMMAND_ECDOCUSTOMIMPORT, "<ecdocustomimport>"},
    {DRV_COMMAND_ECDOCUSTOMNEW, "<ecdocustomnew>"},
    {DRV_COMMAND_ECDOCUSTOMRENAME, "<ecdocustomrename>"},
    {DRV_COMMAND_ECDOCUSTOMRESET, "<ecdocustomreset>"},
    {DRV_COMMAND_ECDOCUSTOMSAVE, "<ecdocustomsave>"},
    {DRV_COMMAND_ECDOCUSTOMSETTINGSMULTIPLE, "<ecdocustomsettingsmultiple>"},
    {DRV_COMMAND_ECDOCUSTOMSETTINGSSINGLE, "<ecdocustomsettingssingle>"},
    {DRV_COMMAND_GET, "<get>"},
    {DRV_COMMAND_GETECDOCUSTOM, "<getecdocustom>"},
    {DRV_COMMAND_GETOUTPUT, "<getoutput>"},
    {DRV_COMMAND_IMAGEEND, "<imageend>"},
    {DRV_COMMAND_INTERFACECLOSE, "<interfaceclose>"},
    {DRV_COMMAND_INTERFACEOPEN, "<interfaceopen>"},
    {DRV_COMMAND_NOTIFYDEVICESTATUS, "<notifydevicestatus>"},
    {DRV_COMMAND_RESET, "<reset>"},
    {DRV_COMMAND_SCANBEGIN, "<scanbegin>"},
    {DRV_COMMAND_SCANEND, "<scanend>"},
    {DRV_COMMAND_SCANREQUESTSTOP, "<scanrequeststop>"},
    {DRV_COMMAND_SESSIONBEGIN, "<sessionbegin>"},
    {DRV_COMMAND_SESSIONBOUNCE, "<sessionbounce>"},
    {DRV_COMMAND_SESSIONEND, "<sessionend>"},
    {DRV_COMMAND_SET, "<set>"},
    {DRV_COMMAND_SETOCPBUTTONS, "<setocpbuttons>"},
    {DRV_COMMAND_SETUPBEGIN, "<setupbegin>"},
    {DRV_COMMAND_SETUPEND, "<setupend>"},
    {DRV_COMMAND_UIBEGIN, "<uibegin>"},
    {DRV_COMMAND_UIEND, "<uiend>"},
    {DRV_COMMAND_LAST, ""},
};

// {state, command, pass state, fail state}; a command without a row for the
// current state is not allowed there.
const DrvCommandState CDrvCommandFsm::s_adrvcommandstate[] = {
    {C, DRV_COMMAND_INTERFACECLOSE, C, C},
    {C, DRV_COMMAND_INTERFACEOPEN, O, C},
    {C, DRV_COMMAND_SESSIONEND, C, C},

    {O, DRV_COMMAND_INTERFACECLOSE, C, C},
    {O, DRV_COMMAND_SESSIONBEGIN, I, O},
    {O, DRV_COMMAND_SESSIONBOUNCE, O, O},
    {O, DRV_COMMAND_SESSIONEND, O, O},

    {I, DRV_COMMAND_AUTOCOLORLEARN, I, I},
    {I, DRV_COMMAND_CALIBRATEBEGIN, CAL, I},
    {I, DRV_COMMAND_CALIBRATERESET, I, I},
    {I, DRV_COMMAND_CREATE, I, I},
    {I, DRV_COMMAND_DESTROY, I, I},
    {I, DRV_COMMAND_DIAGNOSTICBEGIN, DIA, I},
    {I, DRV_COMMAND_DIAGNOSTICEND, I, I},
    {I, DRV_COMMAND_DOWNLOADBEGIN, DWN, I},
    {I, DRV_COMMAND_ECDOCUSTOMBEGIN, ECD, I},
    {I, DRV_COMMAND_ECDOCUSTOMEND, I, I},
    {I, DRV_COMMAND_GET, I, I},
    {I, DRV_COMMAND_IMAGEEND, I, I},
    {I, DRV_COMMAND_INTERFACECLOSE, C, C},
    {I, DRV_COMMAND_NOTIFYDEVICESTATUS, I, I},
    {I, DRV_COMMAND_RESET, I, I},
    {I, DRV_COMMAND_SCANBEGIN, S, I},
    {I, DRV_COMMAND_SCANEND, I, I},
    {I, DRV_COMMAND_SESSIONBOUNCE, O, O},
    {I, DRV_COMMAND_SESSIONEND, O, O},
    {I, DRV_COMMAND_SET, I, I},
    {I, DRV_COMMAND_SETOCPBUTTONS, I, I},
    {I, DRV_COMMAND_SETUPBEGIN, I, I},
    {I, DRV_COMMAND_SETUPEND, I, I},
    {I, DRV_COMMAND_UIBEGIN, UI, I},
    {I, DRV_COMMAND_UIEND, I, I},

    {S, DRV_COMMAND_GET, S, S},
    {S, DRV_COMMAND_GETOUTPUT, S, S},
    {S, DRV_COMMAND_IMAGEEND, S, S},
    {S, DRV_COMMAND_INTERFACECLOSE, C, C},
    {S, DRV_COMMAND_SCANBEGIN, S, S},
    {S, DRV_COMMAND_SCANEND, I, I},
    {S, DRV_COMMAND_SCANREQUESTSTOP, S, S},
    {S, DRV_COMMAND_SESSIONBOUNCE, O, O},
    {S, DRV_COMMAND_SESSIONEND, O, O},
    {S, DRV_COMMAND_UIEND, I, I},

    {CAL, DRV_COMMAND_CALIBRATEEND, I, I},
    {CAL, DRV_COMMAND_CALIBRATERUN, CAL, CAL},
    {CAL, DRV_COMMAND_CALIBRATESTATUS, CAL, CAL},
    {CAL, DRV_COMMAND_GET, CAL, CAL},
    {CAL, DRV_COMMAND_INTERFACECLOSE, C, C},
    {CAL, DRV_COMMAND_SESSIONBOUNCE, O, O},
    {CAL, DRV_COMMAND_SESSIONEND, O, O},

    {DIA, DRV_COMMAND_DIAGNOSTICEND, I, I},
    {DIA, DRV_COMMAND_DIAGNOSTICRUN, DIA, DIA},
    {DIA, DRV_COMMAND_GET, DIA, DIA},
    {DIA, DRV_COMMAND_INTERFACECLOSE, C, C},
    {DIA, DRV_COMMAND_SESSIONBOUNCE, O, O},
    {DIA, DRV_COMMAND_SESSIONEND, O, O},

    {DWN, DRV_COMMAND_DOWNLOADEND, I, I},
    {DWN, DRV_COMMAND_DOWNLOADRUN, DWN, DWN},
    {DWN, DRV_COMMAND_GET, DWN, DWN},
    {DWN, DRV_COMMAND_INTERFACECLOSE, C, C},
    {DWN, DRV_COMMAND_SESSIONBOUNCE, O, O},
    {DWN, DRV_COMMAND_SESSIONEND, O, O},

    {ECD, DRV_COMMAND_ECDOCUSTOMEND, I, I},
    {ECD, DRV_COMMAND_ECDOCUSTOMDELETE, ECD, ECD},
    {ECD, DRV_COMMAND_ECDOCUSTOMEXPORT, ECD, ECD},
    {ECD, DRV_COMMAND_ECDOCUSTOMIMPORT, ECD, ECD},
    {ECD, DRV_COMMAND_ECDOCUSTOMNEW, ECD, ECD},
    {ECD, DRV_COMMAND_ECDOCUSTOMRENAME, ECD, ECD},
    {ECD, DRV_COMMAND_ECDOCUSTOMRESET, ECD, ECD},
    {ECD, DRV_COMMAND_ECDOCUSTOMSAVE, ECD, ECD},
    {ECD, DRV_COMMAND_ECDOCUSTOMSETTINGSMULTIPLE, ECD, ECD},
    {ECD, DRV_COMMAND_ECDOCUSTOMSETTINGSSINGLE, ECD, ECD},
    {ECD, DRV_COMMAND_GETECDOCUSTOM, ECD, ECD},
    {ECD, DRV_COMMAND_GET, ECD, ECD},
    {ECD, DRV_COMMAND_INTERFACECLOSE, C, C},
    {ECD, DRV_COMMAND_SESSIONBOUNCE, O, O},
    {ECD, DRV_COMMAND_SESSIONEND, O, O},

    {UI, DRV_COMMAND_UIEND, I, I},
    {UI, DRV_COMMAND_SCANBEGIN, S, UI},
    {UI, DRV_COMMAND_GET, UI, UI},
    {UI, DRV_COMMAND_INTERFACECLOSE, C, C},
    {UI, DRV_COMMAND_SESSIONBOUNCE, O, O},
    {UI, DRV_COMMAND_SESSIONEND, O, O},

    {DRV_STATE_LAST, DRV_COMMAND_LAST, DRV_STATE_LAST, DRV_STATE_LAST},
};

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------
CDrvCommandFsm::CDrvCommandFsm(CDrvGui* a_pdrvgui) {
  // Starts in "Closed" with no pending command and m_blCheck false. A ChangeState before any
  // CheckValidState therefore consumes that flag and moves nothing.
  ResetCommandFsm(DRV_STATE_CLOSED);
  SetDsState(s_lDsClosed);
  m_pdrvgui = a_pdrvgui;
}

CDrvCommandFsm::~CDrvCommandFsm() {
  m_pdrvstateCurrent = nullptr;
  m_blCheck = true;
  m_pdrvcommandPending = nullptr;
  m_pdrvcommandLast = nullptr;
}

// Only "Initialized" survives a reset; any other requested state resets to "Closed". The reset
// also forgets a pending command, UI mode and a scan remembered for uibegin.
void CDrvCommandFsm::ResetCommandFsm(EDRVSTATE a_edrvstate) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_blScanBegunInUiBegin = false;
  m_pdrvcommandPending = nullptr;
  m_pdrvcommandstatePending = nullptr;
  m_pdrvcommandLast = nullptr;
  m_pdrvcommandstateLast = nullptr;
  m_blCheck = false;
  m_blUiMode = false;
  m_pdrvstateCurrent = FindState(a_edrvstate == DRV_STATE_INITIALIZED ? DRV_STATE_INITIALIZED : DRV_STATE_CLOSED);
}

EDRVSTATE CDrvCommandFsm::GetCurrentState() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pdrvstateCurrent ? m_pdrvstateCurrent->edrvstate : DRV_STATE_UNDEFINED;
}

// An unknown state gets an empty name rather than null.
const char* CDrvCommandFsm::GetStateName(EDRVSTATE a_edrvstate) {
  for (const DrvState* p = s_adrvstate; p->edrvstate != DRV_STATE_LAST; ++p) {
    if (p->edrvstate == a_edrvstate) return p->szName;
  }
  return "";
}

const DrvState* CDrvCommandFsm::FindState(EDRVSTATE a_edrvstate) {
  for (const DrvState* p = s_adrvstate; p->edrvstate != DRV_STATE_LAST; ++p) {
    if (p->edrvstate == a_edrvstate) return p;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Table searches
// ---------------------------------------------------------------------------
bool CDrvCommandFsm::GetDrvCommandFromXmlString(const char* a_szXml, const DrvCommand** a_ppdrvcommand) {
  if (!a_szXml) {
    OsLog(OS_LOG_ERROR, "CDrvCommandFsm::GetDrvCommandFromXmlString: The Xml command argument passed is a null pointer.");
    return false;
  }
  if (!a_ppdrvcommand) {
    OsLog(OS_LOG_ERROR,
          "CDrvCommandFsm::GetDrvCommandFromXmlString: The driver command argument pointer passed is a null pointer.");
    return false;
  }
  if (!a_szXml[0]) {
    OsLog(OS_LOG_ERROR, "CDrvCommandFsm::GetDrvCommandFromXmlString: The Xml command argument passed is an empty string.");
    return false;
  }
  // The first table entry whose tag appears anywhere in the XML wins. Text that holds none of the
  // tags returns false and leaves the out pointer alone.
  for (const DrvCommand* p = s_adrvcommand; p->edrvcommand != DRV_COMMAND_LAST; ++p) {
    if (std::strstr(a_szXml, p->szTag)) {
      *a_ppdrvcommand = p;
      return true;
    }
  }
  return false;
}

// Locking wrapper. FindTransition itself takes no lock, because the check, change and scan-began
// paths call it while already holding m_mutex.
bool CDrvCommandFsm::GetDrvCommandState(const DrvCommand* a_pdrvcommand, const DrvCommandState** a_ppdrvcommandstate) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return FindTransition(a_pdrvcommand, a_ppdrvcommandstate);
}

bool CDrvCommandFsm::FindTransition(const DrvCommand* a_pdrvcommand, const DrvCommandState** a_ppdrvcommandstate) {
  if (!a_ppdrvcommandstate) {
    OsLog(OS_LOG_ERROR,
          "CDrvCommandFsm::GetDrvCommandFromXmlString: The driver command state argument pointer passed is a null "
          "pointer.");
    return false;
  }
  // A null command or no current state fails quietly. Only a null out pointer is logged.
  if (!a_pdrvcommand || !m_pdrvstateCurrent) return false;
  // Takes the first row matching both the current state and the command, so a second row for the
  // same pair would never be reached.
  for (const DrvCommandState* p = s_adrvcommandstate; p->edrvstate != DRV_STATE_LAST; ++p) {
    if (p->edrvstate == m_pdrvstateCurrent->edrvstate && p->edrvcommand == a_pdrvcommand->edrvcommand) {
      *a_ppdrvcommandstate = p;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Check and change
// ---------------------------------------------------------------------------
bool CDrvCommandFsm::CheckValidState(const char* a_szXml, const DrvCommandState** a_ppdrvcommandstate) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Each check re-arms m_blCheck and drops the previous pending command before anything is judged.
  // A stale pending command can therefore never be applied by the next ChangeState.
  m_blCheck = true;
  m_pdrvcommandPending = nullptr;
  m_pdrvcommandstatePending = nullptr;
  if (a_ppdrvcommandstate) *a_ppdrvcommandstate = nullptr;
  // A null, empty or unrecognised task, or a missing current state, is let through (true) with
  // nothing pending. The matching ChangeState then only logs and leaves the state as it is.
  if (!a_szXml) {
    OsLog(OS_LOG_ERROR, "drvstate>>> CDrvCommandFsm::CheckValidState: The Xml command argument passed is a null pointer.");
    return true;
  }
  if (!a_szXml[0]) {
    OsLog(OS_LOG_ERROR,
          "drvstate>>> CDrvCommandFsm::CheckValidState: The Xml command argument passed is an empty string.");
    return true;
  }
  if (!m_pdrvstateCurrent) {
    OsLog(OS_LOG_ERROR,
          "drvstate>>> CDrvCommandFsm::CheckValidState: Fatal Error : Pointer to the current state is null.");
    return true;
  }
  const DrvCommand* pdrvcommand = nullptr;
  if (!GetDrvCommandFromXmlString(a_szXml, &pdrvcommand)) {
    OsLog(OS_LOG_INFO,
          "drvstate>>> CDrvCommandFsm::CheckValidState: The Xml command argument passed does not contain a recognized "
          "Driver DLL command: %s",
          a_szXml);
    return true;
  }
  const DrvCommandState* pdrvcommandstate = nullptr;
  // A known command with no row for the current state is refused. m_blCheck goes false, so the
  // ChangeState after the refused task moves nothing.
  if (!FindTransition(pdrvcommand, &pdrvcommandstate)) {
    OsLog(OS_LOG_ERROR, "drvstate>>> CDrvCommandFsm::CheckValidState: The Xml command %s is not valid in the %s command state.",
          pdrvcommand->szTag, m_pdrvstateCurrent->szName);
    m_blCheck = false;
    return false;
  }
  m_pdrvcommandPending = pdrvcommand;
  m_pdrvcommandstatePending = pdrvcommandstate;
  if (a_ppdrvcommandstate) *a_ppdrvcommandstate = pdrvcommandstate;
  return true;
}

// The front end's own dialog stays up across a scan started from it: while
// it is, a move back to "Initialized" lands in "UI". Only a uibegin that
// passed puts the dialog up; a failed one leaves the state its row names.
bool CDrvCommandFsm::ChangeState(EOSSTS a_eossts) {
  EDRVCOMMAND edrvcommand;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Consumes a refusal: returns false once and re-arms the flag, so the next check starts clean.
    if (!m_blCheck) {
      m_blCheck = true;
      return false;
    }
    // Reached after a check that let the task through without a known command. Nothing is moved
    // and SetOsState is not called.
    if (!m_pdrvcommandPending || !m_pdrvcommandstatePending || !m_pdrvstateCurrent) {
      OsLogDebug(OS_LOG_INFO, "drvstate>>> Pending command settings contain null pointers.");
      return true;
    }
    if (!FollowMoveDuringTask()) return true;
    m_pdrvcommandLast = m_pdrvcommandPending;
    m_pdrvcommandstateLast = m_pdrvcommandstatePending;
    edrvcommand = m_pdrvcommandLast->edrvcommand;
    const bool blPass = a_eossts == OS_STS_SUCCESS;
    // The remembered scan is used up by any uibegin, passed or failed. Only a passing one turns it
    // into a move straight to "Scan".
    const bool blScanBegun = edrvcommand == DRV_COMMAND_UIBEGIN && blPass && m_blScanBegunInUiBegin;
    if (edrvcommand == DRV_COMMAND_UIBEGIN) m_blScanBegunInUiBegin = false;
    // UI mode is the front end's dialog being up. Close, session end and uiend take it down; only
    // a passing uibegin puts it up.
    switch (edrvcommand) {
      case DRV_COMMAND_INTERFACECLOSE:
      case DRV_COMMAND_SESSIONEND:
      case DRV_COMMAND_UIEND: m_blUiMode = false; break;
      case DRV_COMMAND_UIBEGIN:
        if (blPass) m_blUiMode = true;
        break;
      default: break;
    }
    // Example: uibegin checked in "Initialized" passes while the GUI's scan began, so it moves to
    // "Scan" instead of the row's "UI". A failing scanbegin in "UI" moves to the row's fail state,
    // "UI".
    const EDRVSTATE edrvstateTarget = blScanBegun ? DRV_STATE_SCAN
                                      : blPass    ? m_pdrvcommandstateLast->edrvstatePass
                                                  : m_pdrvcommandstateLast->edrvstateFail;
    // Example: in UI mode, scanend in "Scan" has the row target "Initialized" but lands in "UI".
    // The log still shows the row's target first, and a failure gets the "!" format to mark that
    // swap.
    const bool blUiReplaced = m_blUiMode && edrvstateTarget == DRV_STATE_INITIALIZED;
    const char* szFormat = blPass ? "drvstate>>> pass-%d: %s(%d) --> %s(%d)"
                           : blUiReplaced ? "drvstate>>> fail-%d! %s(%d) --> %s(%d)"
                                          : "drvstate>>> fail-%d: %s(%d) --> %s(%d)";
    MoveTo(blUiReplaced ? DRV_STATE_UI : edrvstateTarget, szFormat, edrvstateTarget);
    // The pending command is used once. A second ChangeState without a new check only logs the
    // null pointers.
    m_pdrvcommandPending = nullptr;
    m_pdrvcommandstatePending = nullptr;
  }
  // Runs after the lock is released, since scanend and uiend call into the GUI from there.
  SetOsState(edrvcommand, a_eossts);
  return true;
}

// A scan the GUI began while the task ran moved the machine: the task's
// move starts from where it is now, and a command that has no move there
// leaves it (a get in flight does not take the scan back to "UI"). False
// when nothing is left to apply.
bool CDrvCommandFsm::FollowMoveDuringTask() {
  // No move happened during the task, so the row chosen at check time still applies.
  if (m_pdrvcommandstatePending->edrvstate == GetStateUnlocked()) return true;
  const DrvCommandState* pdrvcommandstate = nullptr;
  // Re-reads the row from the new state. Example: a get checked in "UI" while the GUI's scan moved
  // the machine to "Scan" finds the row for get in "Scan", and stays in "Scan" rather than going
  // back to "UI".
  if (FindTransition(m_pdrvcommandPending, &pdrvcommandstate)) {
    m_pdrvcommandstatePending = pdrvcommandstate;
    return true;
  }
  OsLogDebug(OS_LOG_INFO, "drvstate>>> %s: the state moved during the task, %s(%d) stays", m_pdrvcommandPending->szTag,
             m_pdrvstateCurrent->szName, static_cast<int>(m_pdrvstateCurrent->edrvstate));
  // No row from the new state: the command is dropped and ChangeState returns true without moving
  // or calling SetOsState.
  m_pdrvcommandPending = nullptr;
  m_pdrvcommandstatePending = nullptr;
  return false;
}

// The GUI's scan may begin while the front end's uibegin waits for the GUI
// to be ready: the scan is then remembered for that uibegin's pass.
void CDrvCommandFsm::ScanBegan() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The uibegin is still pending and the machine has not reached "UI" yet. The scan is only
    // flagged, and ChangeState moves that uibegin's pass to "Scan".
    if (CommandOf(m_pdrvcommandPending) == DRV_COMMAND_UIBEGIN && GetStateUnlocked() != DRV_STATE_UI) {
      OsLogDebug(OS_LOG_INFO, "drvstate>>> a scan began before uibegin passed: uibegin passes to Scan");
      m_blScanBegunInUiBegin = true;
      return;
    }
    // Outside "UI", the state is left alone. From "UI" the scanbegin row decides the move, which
    // is "Scan" on pass.
    if (GetStateUnlocked() != DRV_STATE_UI) return;
    const DrvCommandState* pdrvcommandstate = nullptr;
    if (!FindTransition(FindCommand(DRV_COMMAND_SCANBEGIN), &pdrvcommandstate)) return;
    MoveTo(pdrvcommandstate->edrvstatePass, "drvstate>>> pass-%d: %s(%d) --> %s(%d)", pdrvcommandstate->edrvstatePass);
  }
  // Logs the data source as active, as a passing scanbegin task would, after the lock is released.
  SetOsState(DRV_COMMAND_SCANBEGIN, OS_STS_SUCCESS);
}

EDRVSTATE CDrvCommandFsm::GetStateUnlocked() const {
  return m_pdrvstateCurrent ? m_pdrvstateCurrent->edrvstate : DRV_STATE_UNDEFINED;
}

const DrvCommand* CDrvCommandFsm::FindCommand(EDRVCOMMAND a_edrvcommand) {
  for (const DrvCommand* p = s_adrvcommand; p->edrvcommand != DRV_COMMAND_LAST; ++p) {
    if (p->edrvcommand == a_edrvcommand) return p;
  }
  return nullptr;
}

// The move and its log line: the row's target, then the states.
void CDrvCommandFsm::MoveTo(EDRVSTATE a_edrvstate, const char* a_szFormat, EDRVSTATE a_edrvstateTarget) {
  const DrvState* pdrvstateOld = m_pdrvstateCurrent;
  const DrvState* pdrvstateNew = FindState(a_edrvstate);
  // An unknown target leaves the current state unchanged, but the log line is still written.
  // Callers only get here with a current state, since the old state's name is read.
  if (pdrvstateNew) m_pdrvstateCurrent = pdrvstateNew;
  OsLogDebug(OS_LOG_INFO, a_szFormat, static_cast<int>(a_edrvstateTarget), pdrvstateOld->szName,
             static_cast<int>(pdrvstateOld->edrvstate), m_pdrvstateCurrent->szName,
             static_cast<int>(m_pdrvstateCurrent->edrvstate));
}

// The GUI's query answers 0 for yes: visible, the front end's dialog is up.
void CDrvCommandFsm::SetOsState(EDRVCOMMAND a_edrvcommand, EOSSTS a_eossts) {
  const bool blPass = a_eossts == OS_STS_SUCCESS;
  switch (a_edrvcommand) {
    case DRV_COMMAND_GETOUTPUT: SetDsState(s_lDsImage); break;
    case DRV_COMMAND_INTERFACECLOSE: SetDsState(s_lDsClosed); break;
    case DRV_COMMAND_INTERFACEOPEN:
      if (blPass) SetDsState(s_lDsOpened);
      break;
    case DRV_COMMAND_SCANBEGIN:
    case DRV_COMMAND_UIBEGIN:
      if (blPass) SetDsState(s_lDsActive);
      break;
    case DRV_COMMAND_SCANEND: {
      // GETUIVISIBLE answers 0 when the dialog is up. After a scanend the data source is then
      // still active; otherwise it drops back to the session.
      const bool blHidden = !m_pdrvgui || m_pdrvgui->Action(DRV_GUIACTION_GETUIVISIBLE, nullptr) != OS_STS_SUCCESS;
      SetDsState(blHidden ? s_lDsSession : s_lDsActive);
      break;
    }
    case DRV_COMMAND_SESSIONBEGIN:
      if (blPass) SetDsState(s_lDsSession);
      break;
    case DRV_COMMAND_SESSIONEND: SetDsState(s_lDsOpened); break;
    case DRV_COMMAND_UIEND:
      // Ending the front end's UI leaves the session state and bounces the GUI. This runs whether
      // uiend passed or failed.
      SetDsState(s_lDsSession);
      if (m_pdrvgui) m_pdrvgui->Bounce();
      break;
    default: break;
  }
}
