// The package file: Pack writes the version byte, the header table and the
// files' data; OpenPackage checks that every file's data lies where its
// header says, one after the other from 33793 to the end; Unpack writes the
// files back into the package's directory (never through a link there);
// GetPacket hands out the files of one destination piece by piece.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "os_cosfileimpl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "pg_cpackage.h"
#include "pg_cpackagefields.h"

namespace {
// The first byte of every package. Pack writes it and OpenPackage refuses a package whose first
// byte differs.
constexpr uint8_t s_u8Version = 1;

// Reads a whole file into a heap block; 1 or a message's format.
const char* ReadWhole(const char* a_szPath, std::vector<uint8_t>* a_pvec) {
  COsFile osfile;
  uint64_t u64Size = 0;
  size_t sizetRead = 0;
  // Read access with read sharing: another reader may hold the file, a writer may not.
  if (osfile.Open(a_szPath, OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READ) != OS_STS_SUCCESS) {
    return "Unable to open file: %s";
  }
  if (osfile.Size64(&u64Size) != OS_STS_SUCCESS) return "Unable to get file size: %s";
  try {
    // The whole file is held in memory at once. A size too large to allocate throws, and the
    // exception becomes the memory message instead of escaping.
    a_pvec->assign(static_cast<size_t>(u64Size), 0);
  } catch (...) {
    return "Unable to allocate enough memory";
  }
  // An empty file skips the read and succeeds with an empty vector. Any short read fails.
  if (!a_pvec->empty() &&
      (osfile.Read(a_pvec->data(), a_pvec->size(), &sizetRead) != OS_STS_SUCCESS || sizetRead != a_pvec->size())) {
    return "Unable to read file: %s";
  }
  return nullptr;
}
}  // namespace

// The file of a header, in the package's directory.
bool CPackage::FilePath(uint32_t a_u32File, char* a_szPath, size_t a_sizetPath) const {
  // The directory part keeps its slash. For example, "/data/pkg" gives a prefix length of 6 and
  // the path "/data/" plus the header's name. A package path with no slash gives an empty prefix,
  // so the name is taken relative to the working directory.
  const char* szSlash = std::strrchr(m_szPackage, '/');
  int iDirectory = szSlash ? static_cast<int>(szSlash - m_szPackage + 1) : 0;
  return COsString::SStrPrintf(a_szPath, a_sizetPath, "%.*s%s", iDirectory, m_szPackage,
                               PgText(Header(a_u32File), s_sizetPgName)) >= 0;
}

// Appends one file's bytes at the package's end and records, in the in-memory header, where they
// start and how long they are. Pack writes these headers to disk in its second table write.
// *a_pu64Offset advances by the file's size, so each file starts where the previous one ended.
int CPackage::PackFile(COsFile* a_posfile, uint32_t a_u32File, uint64_t* a_pu64Offset) {
  char szPath[768];
  if (!FilePath(a_u32File, szPath, sizeof szPath)) return Fail("Pack", "Unable to open file: %s", szPath);
  // A script may name the package itself (or a link to it): that file is
  // only half written here, so the package would hold a torn copy.
  struct stat stFile, stPackage;
  // stat follows links, so a link to the package is caught too: the device and inode are compared,
  // not the names.
  if (stat(szPath, &stFile) == 0 && stat(m_szPackage, &stPackage) == 0 && stFile.st_dev == stPackage.st_dev &&
      stFile.st_ino == stPackage.st_ino) {
    return Fail("Pack", "Unable to pack the package into itself: %s", szPath);
  }
  std::vector<uint8_t> vecData;
  // ReadWhole returns a format only on failure, and that format is passed on with the path.
  if (const char* szFormat = ReadWhole(szPath, &vecData)) return Fail("Pack", szFormat, szPath);
  if (!vecData.empty() && a_posfile->Write(vecData.data(), vecData.size()) != OS_STS_SUCCESS) {
    return Fail("Pack", "Unable to write to file: %s", m_szPackage);
  }
  uint8_t* pu8 = Header(a_u32File);
  OsFilePutU64(pu8 + s_sizetPgOffset, *a_pu64Offset);
  OsFilePutU64(pu8 + s_sizetPgSize, vecData.size());
  // Bytes 70 to 85 as far as the file has them, zero beyond.
  std::memset(pu8 + s_sizetPgModelData, 0, s_sizetPgModelDataLength);
  // Whether the copy happens depends on the model in header 0. Only the bytes the file actually
  // has are copied: if the copy starts at 70 with room for 16, an 80-byte file gives 10 bytes
  // followed by 6 zeros.
  if (PgModelData(OsFileGetU64(Header(0) + s_sizetPgModel)) && vecData.size() > s_sizetPgModelDataFrom) {
    size_t sizetHave = vecData.size() - s_sizetPgModelDataFrom;
    std::memcpy(pu8 + s_sizetPgModelData, vecData.data() + s_sizetPgModelDataFrom,
                sizetHave < s_sizetPgModelDataLength ? sizetHave : s_sizetPgModelDataLength);
  }
  *a_pu64Offset += vecData.size();
  return PG_SUCCESS;
}

int CPackage::Pack() {
  // Headers exist only after a successful OpenPackage (or whatever else sets m_pau8Headers).
  if (!m_pau8Headers) return Fail("Pack", "No package");
  struct stat st;
  // lstat does not follow links, so an existing link, directory or other non-regular file at the
  // package's path is refused rather than deleted.
  if (lstat(m_szPackage, &st) == 0 && !S_ISREG(st.st_mode)) return Fail("Pack", "Unable to open file: %s", m_szPackage);
  // Any old package is removed before the new one is created. A failure here shows up as a failure
  // to open.
  COsFile::Delete(m_szPackage, OS_FILETYPE_FILE, false);
  COsFile& osfile = m_osfilePackage;
  if (osfile.Open(m_szPackage, OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE, OS_FILESHARE_EXCLUSIVE) != OS_STS_SUCCESS) {
    return Fail("Pack", "Unable to open file: %s", m_szPackage);
  }
  int iResult = PG_SUCCESS;
  // This first table only reserves the space: the offsets and sizes are still unset until the
  // files are written.
  if (osfile.Write(&s_u8Version, 1) != OS_STS_SUCCESS || osfile.Write(m_pau8Headers, sizeof m_au8Table) != OS_STS_SUCCESS) {
    iResult = Fail("Pack", "Unable to write to file: %s", m_szPackage);
  }
  // Data starts right after the version byte and the table, which is the same offset CheckPackage
  // and Unpack expect.
  uint64_t u64Offset = s_u64Data;
  for (uint32_t u32File = 1; u32File <= m_u32Files && iResult == PG_SUCCESS; ++u32File) {
    iResult = PackFile(&osfile, u32File, &u64Offset);
  }
  // The table again, now with every file's offset and size.
  if (osfile.SetFilePointer64(OS_FILEPOINTER_BEGIN, 0) != OS_STS_SUCCESS || osfile.Write(&s_u8Version, 1) != OS_STS_SUCCESS ||
      osfile.Write(m_pau8Headers, sizeof m_au8Table) != OS_STS_SUCCESS) {
    // The first failure's message is kept. The table is rewritten even after a failed file, but
    // the file is then deleted anyway.
    if (iResult == PG_SUCCESS) iResult = Fail("Pack", "Unable to write to file: %s", m_szPackage);
  }
  osfile.Close();
  // A failed pack leaves no partial package behind.
  if (iResult != PG_SUCCESS) COsFile::Delete(m_szPackage, OS_FILETYPE_FILE, false);
  return iResult;
}

// The table of a package just read: texts terminated, names that stay in
// the directory, data contiguous from 33793 to the end of the file.
int CPackage::CheckPackage(uint64_t a_u64Size) {
  const uint8_t* pu8Package = Header(0);
  if (!PgTextTerminated(pu8Package, s_sizetPgPackageText, s_sizetPgTextLength) ||
      !PgTextTerminated(pu8Package, s_sizetPgPackageVersion, s_sizetPgVersionLength)) {
    return Fail("OpenPackage", "Corrupt package (header text): %s", m_szPackage);
  }
  m_u32Files = 0;
  uint64_t u64Offset = s_u64Data;
  // Files are the headers after header 0 whose first byte is nonzero. The first empty header ends
  // the list, and m_u32Files ends at the last header that passed.
  for (uint32_t u32File = 1; u32File < s_sizetHeaders && Header(u32File)[0]; ++u32File) {
    const uint8_t* pu8 = Header(u32File);
    if (!PgTextTerminated(pu8, s_sizetPgName, s_sizetPgNameLength) || !PgSafeName(PgText(pu8, s_sizetPgName)) ||
        !PgTextTerminated(pu8, s_sizetPgText, s_sizetPgTextLength) ||
        !PgTextTerminated(pu8, s_sizetPgVersion, s_sizetPgVersionLength)) {
      return Fail("OpenPackage", "Corrupt package (header %u): %s", u32File, m_szPackage);
    }
    uint64_t u64Size = OsFileGetU64(pu8 + s_sizetPgSize);
    // Each file must start exactly where the previous one ended. The size is checked by
    // subtraction, so a size near 2^64 cannot wrap past the check. For example, with a package of
    // 33793+100 bytes, one file at 33793 of size 100 passes.
    if (OsFileGetU64(pu8 + s_sizetPgOffset) != u64Offset || u64Size > a_u64Size - u64Offset) {
      return Fail("OpenPackage", "Corrupt package (data missing): %s", m_szPackage);
    }
    u64Offset += u64Size;
    m_u32Files = u32File;
  }
  // Trailing bytes after the last file, or a package with no files but extra bytes, count as
  // corrupt.
  if (u64Offset != a_u64Size) return Fail("OpenPackage", "Corrupt package (data missing): %s", m_szPackage);
  return PG_SUCCESS;
}

int CPackage::OpenPackage(const char* a_szPackage) {
  if (!a_szPackage) return Fail("OpenPackage", "Invalid Parameter");
  // Any earlier package's state is dropped before the new path is stored.
  Close();
  if (COsString::SStrPrintf(m_szPackage, sizeof m_szPackage, "%s", a_szPackage) < 0 ||
      m_osfilePackage.Open(a_szPackage, OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READ) != OS_STS_SUCCESS) {
    Forget();
    return Fail("OpenPackage", "Unable to open file: %s", a_szPackage);
  }
  uint8_t u8Version = 0;
  uint64_t u64Size = 0;
  size_t sizetVersion = 0, sizetTable = 0;
  int iResult = PG_SUCCESS;
  // The size is taken before reading, so CheckPackage compares the headers against the length at
  // open time.
  if (m_osfilePackage.Size64(&u64Size) != OS_STS_SUCCESS || m_osfilePackage.Read(&u8Version, 1, &sizetVersion) != OS_STS_SUCCESS ||
      m_osfilePackage.Read(m_au8Table, sizeof m_au8Table, &sizetTable) != OS_STS_SUCCESS || sizetVersion != 1 ||
      sizetTable != sizeof m_au8Table) {
    iResult = Fail("OpenPackage", "Unable to read file: %s", a_szPackage);
  } else if (u8Version != s_u8Version) {
    iResult = Fail("OpenPackage", "Unsupported package version %u: %s", u8Version, a_szPackage);
  } else {
    // The headers are exposed only once the version matches. On any failure Forget runs, so Pack,
    // Unpack and GetPacket keep reporting "No package".
    m_pau8Headers = m_au8Table;
    iResult = CheckPackage(u64Size);
  }
  // The file is not kept open: Unpack and GetPacket each open their own.
  m_osfilePackage.Close();
  if (iResult != PG_SUCCESS) {
    Forget();
    return iResult;
  }
  // m_u32Current points at the first file header.
  m_u32Current = 1;
  return PG_SUCCESS;
}

// Before anything is written: no file may be written over the package
// while it is read, nor through a link in the directory (it is written to
// by others: a name there may lead anywhere).
int CPackage::CheckUnpack(int a_iDirFd) {
  for (uint32_t u32File = 1; u32File <= m_u32Files; ++u32File) {
    char szPath[768];
    if (!FilePath(u32File, szPath, sizeof szPath)) return Fail("Unpack", "Unable to open file: %s", szPath);
    // Unpacking over the package itself would overwrite it while it is being read.
    if (COsFileImpl::SameFile(szPath, m_szPackage)) return Fail("Unpack", "Unable to open file: %s", szPath);
    struct stat st;
    const char* szName = PgText(Header(u32File), s_sizetPgName);
    // The name is looked up relative to the directory descriptor without following links. A link
    // is refused, and so is a regular file with more than one hard link, since writing it would
    // change the other name too. A missing file is fine. All files are checked before any is
    // written, so one refusal leaves everything untouched.
    if (fstatat(a_iDirFd, szName, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink != 1))) {
      return Fail("Unpack", "Link refused: %s", szPath);
    }
  }
  return PG_SUCCESS;
}

int CPackage::UnpackFile(int a_iDirFd, uint32_t a_u32File) {
  char szPath[768];
  if (!FilePath(a_u32File, szPath, sizeof szPath)) return Fail("Unpack", "Unable to open file: %s", szPath);
  std::vector<uint8_t> vecData;
  size_t sizetRead = 0;
  try {
    // There is no seek here: this relies on Unpack reading the files in order from s_u64Data,
    // which CheckPackage guaranteed are contiguous.
    vecData.assign(static_cast<size_t>(OsFileGetU64(Header(a_u32File) + s_sizetPgSize)), 0);
  } catch (...) {
    return Fail("Unpack", "Unable to allocate enough memory");
  }
  if (!vecData.empty() &&
      (m_osfilePackage.Read(vecData.data(), vecData.size(), &sizetRead) != OS_STS_SUCCESS || sizetRead != vecData.size())) {
    return Fail("Unpack", "Unable to read file: %s", m_szPackage);
  }
  int iFd = -1;
  // The file is created relative to the same directory descriptor, so a link put in place after
  // CheckUnpack still gets its own status and is refused.
  EOSSTS eosstatus = COsFileImpl::CreateFileAt(a_iDirFd, PgText(Header(a_u32File), s_sizetPgName), false, &iFd);
  if (eosstatus == COsFileImpl::s_eosstsLink) return Fail("Unpack", "Link refused: %s", szPath);
  if (eosstatus != OS_STS_SUCCESS) return Fail("Unpack", "Unable to open file: %s", szPath);
  COsFileImpl::ApplyCreationMask(iFd, szPath);
  int iErrno = 0;
  // A short write fails the file. The descriptor is closed either way.
  bool blWritten = COsFileImpl::WriteAll(iFd, vecData.data(), vecData.size(), &iErrno) == vecData.size();
  close(iFd);
  if (!blWritten) return Fail("Unpack", "Unable to write to file: %s", szPath);
  return PG_SUCCESS;
}

int CPackage::Unpack() {
  if (!m_pau8Headers) return Fail("Unpack", "No package");
  // The package's directory, reached once; every file is made from it.
  char szDirectory[512];
  const char* szSlash = std::strrchr(m_szPackage, '/');
  // With no slash, the directory is "." (length 1). For example, "/data/pkg" gives "/data/".
  const int iDirectory = szSlash ? static_cast<int>(szSlash - m_szPackage + 1) : 1;
  COsString::SStrPrintf(szDirectory, sizeof szDirectory, "%.*s", iDirectory, szSlash ? m_szPackage : ".");
  // O_DIRECTORY fails unless the path is a directory. O_CLOEXEC keeps the descriptor out of any
  // child that execs.
  int iDirFd = open(szDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (iDirFd < 0) return Fail("Unpack", "Unable to open file: %s", szDirectory);
  int iResult = CheckUnpack(iDirFd);
  if (iResult == PG_SUCCESS && m_osfilePackage.Open(m_szPackage, OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ,
                                                    OS_FILESHARE_READ) != OS_STS_SUCCESS) {
    iResult = Fail("Unpack", "Unable to open file: %s", m_szPackage);
  }
  // The read position starts at the first file's data; UnpackFile then reads sequentially.
  if (iResult == PG_SUCCESS &&
      m_osfilePackage.SetFilePointer64(OS_FILEPOINTER_BEGIN, static_cast<int64_t>(s_u64Data)) != OS_STS_SUCCESS) {
    iResult = Fail("Unpack", "Unable to set file pointer: %s@%ld", m_szPackage, static_cast<long>(s_u64Data - 1));
  }
  // Stops at the first failing file. Files already written stay written.
  for (uint32_t u32File = 1; u32File <= m_u32Files && iResult == PG_SUCCESS; ++u32File) {
    iResult = UnpackFile(iDirFd, u32File);
  }
  m_osfilePackage.Close();
  close(iDirFd);
  return iResult;
}

// After this, the next GetPacket call opens the package again and recomputes the totals.
void CPackage::EndPass() {
  m_osfilePacket.Close();
  m_blNewPass = true;
  m_blNextFile = true;
}

// Moves to the next file of the destination; at the end of them the pass
// is complete (percentage 100).
int CPackage::StartPacketFile(EPGDESTINATION a_epgdestination, size_t* a_psizetRead, int* a_piPercent) {
  // The search starts after the last file handed out and skips files of other destinations.
  uint32_t u32File = m_u32PacketFile + 1;
  while (u32File <= m_u32Files && OsFileGetU32(Header(u32File) + s_sizetPgDestination) != a_epgdestination) ++u32File;
  // No file is left: the call returns no bytes, reports 100 and ends the pass.
  if (u32File > m_u32Files) {
    *a_piPercent = 100;
    *a_psizetRead = 0;
    EndPass();
    return PG_SUCCESS;
  }
  m_u32PacketFile = u32File;
  m_u64PacketFileRead = 0;
  m_blNextFile = false;
  // Each file's data is reached by its header offset, not by position, since files of other
  // destinations lie in between.
  if (m_osfilePacket.SetFilePointer64(OS_FILEPOINTER_BEGIN,
                                      static_cast<int64_t>(OsFileGetU64(Header(u32File) + s_sizetPgOffset))) !=
      OS_STS_SUCCESS) {
    EndPass();
    return Fail("GetPacket", "Unable to set file pointer: %s", m_szPackage);
  }
  return PG_SUCCESS;
}

int CPackage::GetPacket(void* a_pvBuffer, size_t a_sizetBuffer, size_t* a_psizetRead, int* a_piPercent,
                        bool* a_pblEndOfFile, EPGDESTINATION a_epgdestination) {
  // A zero-length buffer is a cancel, and it is checked before the pointers, so a cancel may pass
  // nulls.
  if (a_sizetBuffer == 0) {
    OsLogDebug(OS_LOG_INFO, "CPackage::GetPacket(): cancel request...");
    EndPass();
    return PG_SUCCESS;
  }
  if (!a_pvBuffer || !a_psizetRead || !a_piPercent || !a_pblEndOfFile) return Fail("GetPacket", "Invalid parameters");
  *a_psizetRead = 0;
  if (!m_pau8Headers) return Fail("GetPacket", "No package");
  // The first call of a pass opens the package and sums the sizes of this destination's files. The
  // percentage is computed against this sum.
  if (m_blNewPass) {
    if (m_osfilePacket.Open(m_szPackage, OS_FILEOPEN_EXISTING, OS_FILEACCESS_READ, OS_FILESHARE_READ) != OS_STS_SUCCESS) {
      return Fail("GetPacket", "Unable to open file: %s", m_szPackage);
    }
    m_u64PacketTotal = 0;
    for (uint32_t u32File = 1; u32File <= m_u32Files; ++u32File) {
      if (OsFileGetU32(Header(u32File) + s_sizetPgDestination) == a_epgdestination) {
        m_u64PacketTotal += OsFileGetU64(Header(u32File) + s_sizetPgSize);
      }
    }
    m_u64PacketRead = 0;
    m_u32PacketFile = 0;
    m_blNewPass = false;
    m_blNextFile = true;
    *a_piPercent = 0;
    // Nothing to hand out: the pass is complete at once.
    if (m_u64PacketTotal == 0) {
      *a_piPercent = 100;
      *a_pblEndOfFile = true;
      EndPass();
      return PG_SUCCESS;
    }
  }
  if (m_blNextFile) {
    *a_pblEndOfFile = false;
    int iResult = StartPacketFile(a_epgdestination, a_psizetRead, a_piPercent);
    // StartPacketFile may have ended the pass (no file left), or failed. Either way it has already
    // filled in the outputs.
    if (iResult != PG_SUCCESS || m_blNewPass) return iResult;
  }
  uint64_t u64Left = OsFileGetU64(Header(m_u32PacketFile) + s_sizetPgSize) - m_u64PacketFileRead;
  // At most what remains of the current file: with a 4096-byte buffer and 1000 bytes left, 1000
  // are read and end-of-file is reported.
  size_t sizetWanted = a_sizetBuffer < u64Left ? a_sizetBuffer : static_cast<size_t>(u64Left), sizetRead = 0;
  // The sizes were checked against the file when it was opened: less data
  // now means the package changed, and what is missing was never handed out.
  if (m_osfilePacket.Read(a_pvBuffer, sizetWanted, &sizetRead) != OS_STS_SUCCESS || sizetRead != sizetWanted) {
    EndPass();
    return Fail("GetPacket", "Unable to read file: %s", m_szPackage);
  }
  *a_psizetRead = sizetRead;
  m_u64PacketRead += sizetRead;
  m_u64PacketFileRead += sizetRead;
  *a_piPercent = static_cast<int>(m_u64PacketRead * 100 / m_u64PacketTotal);
  if (m_u64PacketFileRead >= OsFileGetU64(Header(m_u32PacketFile) + s_sizetPgSize)) {
    *a_pblEndOfFile = true;
    m_blNextFile = true;
  }
  // Once every byte of the destination has been handed out, the pass ends. A new one starts on the
  // next call.
  if (*a_piPercent >= 100) {
    *a_piPercent = 100;
    EndPass();
  }
  return PG_SUCCESS;
}
