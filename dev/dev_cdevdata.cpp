// The device data: the online marker of each unit and the accumulators (the
// scan history: dev_cdevdata_history.cpp and dev_cdevdata_unpack.cpp).
#include "dev_cdevdata.h"

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "db_cdatabase.h"
#include "db_cdbconfig.h"
#include "db_cdbdatum.h"
#include "db_cdblock.h"
#include "dev_cdevdataxml.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

namespace {

constexpr const char s_szOnline[] = "online";
// Attempts at "online", 0.5 to 1.5 ms apart: a device list probing the
// marker holds it shared for a moment, so attempts one after the other
// could all meet one probe, and evenly spaced ones a prober's own rhythm.
constexpr int s_iOnlineAttempts = 10;
// Each pause is s_iOnlinePauseMinUs plus random() modulo s_iOnlinePauseSpreadUs, so a draw of 731
// gives 1231 µs. The first attempt does not wait, so a full run has at most nine pauses.
constexpr int s_iOnlinePauseMinUs = 500;
constexpr int s_iOnlinePauseSpreadUs = 1000;
// The longest serial number read from the device.
constexpr size_t s_sizetSerialRead = 127;
// Values of "serialnumber" a configuration could hold for one unit.
constexpr int s_iSerialValuesMax = 64;

// Only the ADF and flatbed units have device data. Any other unit is logged under the caller's
// operation name and refused, and callers then return OS_STS_BAD_ARGUMENT.
bool IsUnit(EDBID_FIRMWARE a_edbidfirmware, const char* a_szOperation) {
  if (a_edbidfirmware == DB_FIRMWARE_ADF || a_edbidfirmware == DB_FIRMWARE_FLATBED) return true;
  OsLog(OS_LOG_ERROR, "CDevData::%s: no device data for unit %d...", a_szOperation, static_cast<int>(a_edbidfirmware));
  return false;
}

// The unit's "serialnumber" holds the scanner open now, alone: a scanner
// opened earlier in the same session must not lend its directory.
void ReplaceSerialNumber(CDatabase& a_database, EDBID_FIRMWARE a_edbidfirmware, const char* a_szSerialNumber) {
  const EDBCONFIGTARGET edbconfigtarget = CDevDataXml::UnitTarget(a_edbidfirmware);
  // Each pass deletes the first value still enumerated and stops once none is left. With more than
  // s_iSerialValuesMax values present, the ones beyond that count stay beside the new one.
  for (int i = 0; i < s_iSerialValuesMax; ++i) {
    const char* szFirst = a_database.ConfigEnumGetFirst("serialnumber", edbconfigtarget);
    if (!szFirst) break;
    char szOld[CDevDataXml::s_sizetSerialNumber];
    // The value is copied into a local buffer, and the copy is what gets handed to
    // ConfigEnumDelete.
    COsString::SStrCpy(szOld, sizeof szOld, szFirst);
    a_database.ConfigEnumDelete("serialnumber", szOld, edbconfigtarget);
  }
  a_database.ConfigEnumAdd("serialnumber", a_szSerialNumber, edbconfigtarget);
}

}  // namespace

// If the allocation fails or the new object reports itself invalid, m_pdevdataxml stays null.
// Every public method then stops at Whole.
CDevData::CDevData() {
  m_pdevdataxml = OsMemNew(CDevDataXml);
  if (m_pdevdataxml && !m_pdevdataxml->IsValid()) {
    OsMemDelete(m_pdevdataxml);
    m_pdevdataxml = nullptr;
  }
  if (!m_pdevdataxml) OsLog(OS_LOG_ERROR, "OsMemNew failed...CDevDataXml");
}

CDevData::~CDevData() {
  // Deleting each held marker file also releases its lock before the XML helper goes.
  for (COsFile*& rposfile : m_aposfileOnline) {
    OsMemDelete(rposfile);
    rposfile = nullptr;
  }
  OsMemDelete(m_pdevdataxml);
}

// Gate for every public entry point: false, with a log line naming the operation, when
// construction left no XML helper.
bool CDevData::Whole(const char* a_szOperation) const {
  if (m_pdevdataxml) return true;
  OsLog(OS_LOG_ERROR, "CDevData::%s: the device data is not whole, nothing done...", a_szOperation);
  return false;
}

EOSSTS CDevData::CreateOnlineFile(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase) {
  {
    // The call is recorded before any check, so GetCalls also counts calls that are later refused.
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_devdatacalls.iCreateOnlineFile;
    m_devdatacalls.edbidfirmwareOnline = a_edbidfirmware;
  }
  if (!Whole("CreateOnlineFile")) return OS_STS_FAIL;
  if (!IsUnit(a_edbidfirmware, "CreateOnlineFile") || !a_pdatabase) return OS_STS_BAD_ARGUMENT;
  char szSerialNumber[CDevDataXml::s_sizetSerialNumber];
  bool blMonitor = false;
  if (!RegisterSerialNumber(a_edbidfirmware, a_pdatabase, szSerialNumber, sizeof szSerialNumber, &blMonitor)) {
    return OS_STS_FAIL;
  }
  char szDataDirectory[CDevDataXml::s_sizetPath];
  char szDirectory[CDevDataXml::s_sizetPath];
  // The marker lives in the scanner directory, which is the unit's data directory joined with the
  // serial number just registered.
  if (!m_pdevdataxml->UnitDataDirectory(a_edbidfirmware, a_pdatabase, szDataDirectory, sizeof szDataDirectory) ||
      !CDevDataXml::ScannerDirectory(szDataDirectory, szSerialNumber, szDirectory, sizeof szDirectory)) {
    return OS_STS_FAIL;
  }
  // Models that do not monitor button events get no marker.
  if (blMonitor) HoldOnlineFile(a_edbidfirmware, szDirectory);
  return OS_STS_SUCCESS;
}

// One locked sequence: no other thread sees FIRMWARE lent to the unit.
bool CDevData::RegisterSerialNumber(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase, char* a_szSerialNumber,
                                    size_t a_sizetSerialNumber, bool* a_pblMonitor) {
  // One byte more than s_sizetSerialRead, so a device serial number is cut to 127 characters
  // before the caller's buffer cuts it again.
  char szRead[s_sizetSerialRead + 1];
  CDbLockGuard dblockguard;
  CDatabase& database = *a_pdatabase;
  CDbDatum* pdbdatumFirmware = database.Find(DB_ID_FIRMWARE);
  // With no FIRMWARE datum the unit itself stands in, so nothing is forced below. Example: with
  // flatbed current and ADF asked for, FIRMWARE is set to ADF for the read and then set back to
  // flatbed.
  const long lFirmware = pdbdatumFirmware ? pdbdatumFirmware->GetCurrentLongNoCallback() : long{a_edbidfirmware};
  if (pdbdatumFirmware && lFirmware != a_edbidfirmware) pdbdatumFirmware->ForceCurrentLong(a_edbidfirmware);
  const char* szSerialNumber = database.GetCurrentStringFromId(DB_ID_SERIALNUMBER);
  COsString::SStrCpy(szRead, sizeof szRead, szSerialNumber ? szSerialNumber : "");
  if (pdbdatumFirmware && lFirmware != a_edbidfirmware) pdbdatumFirmware->ForceCurrentLong(lFirmware);
  *a_pblMonitor = database.ConfigExists("monitorbuttonevents", DB_CONFIGTARGET_COMMON);
  COsString::SStrCpy(a_szSerialNumber, a_sizetSerialNumber, szRead);
  // The serial number names a directory: one that cannot is refused here.
  if (!CDevDataXml::IsUsableName(a_szSerialNumber)) {
    OsLog(OS_LOG_ERROR, "Bad serial number...<%s>", a_szSerialNumber);
    return false;
  }
  ReplaceSerialNumber(database, a_edbidfirmware, a_szSerialNumber);
  return true;
}

// Gives up any old marker, then tries to open and lock the new one. Only OS_STS_IN_USE leads to
// another attempt; any other failure ends the loop at once, is logged and leaves the unit without
// a marker.
void CDevData::HoldOnlineFile(EDBID_FIRMWARE a_edbidfirmware, const char* a_szDirectory) {
  char szPath[CDevDataXml::s_sizetPath];
  if (!COsFile::PathJoin(szPath, sizeof szPath, a_szDirectory, s_szOnline)) {
    OsLog(OS_LOG_ERROR, "Failed to create 'online' file...<%s>", a_szDirectory);
    return;
  }
  {
    // A marker still open from before is given up first: this process would
    // refuse itself.
    std::lock_guard<std::mutex> lock(m_mutexOnline);
    OsMemDelete(m_aposfileOnline[a_edbidfirmware]);
    m_aposfileOnline[a_edbidfirmware] = nullptr;
  }
  COsFile* posfile = OsMemNew(COsFile);
  EOSSTS eossts = OS_STS_FAIL;
  // Seeded from the steady clock, so two processes starting together draw different pauses.
  std::minstd_rand random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int i = 0; posfile && i < s_iOnlineAttempts; ++i) {
    if (i > 0) {
      CDbLockRelease dblockrelease;
      std::this_thread::sleep_for(
          std::chrono::microseconds(s_iOnlinePauseMinUs + static_cast<int>(random() % s_iOnlinePauseSpreadUs)));
    }
    eossts = posfile->OpenLockFile(szPath);
    if (eossts != OS_STS_IN_USE) break;
  }
  if (eossts != OS_STS_SUCCESS) {
    OsLog(OS_LOG_ERROR, "Failed to create 'online' file...<%s>", szPath);
    OsMemDelete(posfile);
    return;
  }
  // Whatever another thread stored meanwhile is deleted, and the new marker replaces it.
  std::lock_guard<std::mutex> lock(m_mutexOnline);
  OsMemDelete(m_aposfileOnline[a_edbidfirmware]);
  m_aposfileOnline[a_edbidfirmware] = posfile;
}

// Dropping the COsFile releases the unit's marker. Calling this when no marker is held still
// returns success.
EOSSTS CDevData::DestroyOnlineFile(EDBID_FIRMWARE a_edbidfirmware) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_devdatacalls.iDestroyOnlineFile;
    m_devdatacalls.edbidfirmwareDestroyed = a_edbidfirmware;
  }
  if (!Whole("DestroyOnlineFile")) return OS_STS_FAIL;
  if (!IsUnit(a_edbidfirmware, "DestroyOnlineFile")) return OS_STS_BAD_ARGUMENT;
  std::lock_guard<std::mutex> lock(m_mutexOnline);
  OsMemDelete(m_aposfileOnline[a_edbidfirmware]);
  m_aposfileOnline[a_edbidfirmware] = nullptr;
  return OS_STS_SUCCESS;
}

EOSSTS CDevData::IncrementAccumulators(EDBID_FIRMWARE a_edbidfirmware, bool a_blMultifeed, unsigned int a_uMultifeed,
                                       bool a_blPaperJam, unsigned int a_uPaperJam, bool a_blOtherError,
                                       unsigned int a_uOtherError, CDatabase* a_pdatabase) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_devdatacalls.iIncrementAccumulators;
    m_devdatacalls.edbidfirmwareAccumulators = a_edbidfirmware;
    m_devdatacalls.blMultifeed = a_blMultifeed;
    m_devdatacalls.uMultifeed = a_uMultifeed;
    m_devdatacalls.blPaperJam = a_blPaperJam;
    m_devdatacalls.uPaperJam = a_uPaperJam;
    m_devdatacalls.blOtherError = a_blOtherError;
    m_devdatacalls.uOtherError = a_uOtherError;
  }
  if (!Whole("IncrementAccumulators")) return OS_STS_FAIL;
  // Early success when no counter has both its flag set and a nonzero count. This comes before the
  // unit and database checks, so a bad unit with nothing to add still succeeds. Example: a
  // multifeed flag of true with a count of 0 adds nothing.
  if (!(a_blMultifeed && a_uMultifeed) && !(a_blPaperJam && a_uPaperJam) && !(a_blOtherError && a_uOtherError)) {
    return OS_STS_SUCCESS;
  }
  if (!IsUnit(a_edbidfirmware, "IncrementAccumulators") || !a_pdatabase) return OS_STS_BAD_ARGUMENT;
  char szSerialNumber[CDevDataXml::s_sizetSerialNumber];
  // The accumulators are kept per scanner serial number, so a unit without a known one cannot be
  // counted.
  if (!CDevDataXml::UnitSerialNumber(a_edbidfirmware, a_pdatabase, szSerialNumber, sizeof szSerialNumber)) {
    OsLog(OS_LOG_ERROR, "CDevData::IncrementAccumulators: no serial number known for unit %d...",
          static_cast<int>(a_edbidfirmware));
    return OS_STS_FAIL;
  }
  // SetAccumulators receives both the flag and the count of each counter and applies them to the
  // XML data of that serial number.
  return m_pdevdataxml->SetAccumulators(a_edbidfirmware, a_pdatabase, true, szSerialNumber, true, a_blMultifeed,
                                        a_uMultifeed, a_blPaperJam, a_uPaperJam, a_blOtherError, a_uOtherError);
}

// Returns a copy taken under m_mutex, so counters written by concurrent calls are never seen half
// updated.
DevDataCalls CDevData::GetCalls() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_devdatacalls;
}
