// The process-wide log: line layout, header block, level bits and filters,
// several threads and processes on one file, the open fallbacks, the
// environment variables, and errno kept as the caller had it.
#include <fcntl.h>
#include <printf.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os_coslog.h"
#include "os_coslogimpl.h"
#include "test_support.h"

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::RootPath;

namespace {

// One parsed log line.
struct ParsedLine {
  // Stays -1 when ParseLine rejected the line: ReadLog still pushes such a line after reporting
  // the failure, so indices keep matching the file.
  long lCounter = -1;
  // Nine digits kept as text, so that comparable mode's "000000000" can be compared exactly,
  // leading zeros included.
  std::string strTime;
  // The 32-column source field with its trailing blanks removed; it is empty for a null or empty
  // file name.
  std::string strSource;
  long lLine = 0;
  // The errno the caller had when it called Message. Comparable mode writes 0 here.
  long lErrno = 0;
  // Compared against ThreadId(), the kernel thread id of the writing thread.
  unsigned long long ullThread = 0;
  // The S field: the data source state word at the time the line was written.
  long lState = 0;
  // One of 'E', 'A', 'P' or '.', as the regex allows.
  char cLetter = 0;
  // Everything after the blank that ends the prefix; empty for a line the log cut.
  std::string strText;
};

// Built once on first use; a function-local static is initialised thread-safely. Groups: 1
// counter, 2 time, 3 source, 4 line, 5 errno, 6 thread, 7 state, 8 letter, 9 the blank or the end
// of the line.
const std::regex& PrefixRegex() {
  // "%05ld %02d%02d%02d%03d %-32.32s %5ld %5ld T%04llu S%d V%c "
  // A cut line ends right after the letter.
  static const std::regex s_regex(R"(^(\d{5,}) (\d{9}) (.{32}) ( *-?\d+) ( *-?\d+) T(\d{4,}) S(-?\d+) V([EAP.])( |$))");
  return s_regex;
}

// Fills *a_pparsed only on success, so a rejected line leaves every field at its default.
bool ParseLine(const std::string& a_strLine, ParsedLine* a_pparsed) {
  // The regex sees the prefix only: the texts may be a megabyte long.
  const std::string strHead = a_strLine.substr(0, 256);
  std::smatch match;
  // The leading ^ makes this search act as a match at the start of the line.
  if (!std::regex_search(strHead, match, PrefixRegex())) return false;
  // The widths are fixed unless a number outgrows them.
  if (match[4].length() < 5 || match[5].length() < 5) return false;
  // Group 1 has at least five digits, so for example "00042" becomes 42.
  a_pparsed->lCounter = std::stol(match[1]);
  a_pparsed->strTime = match[2];
  a_pparsed->strSource = match[3];
  // On an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so erase(0) leaves
  // "", as the null-file cases expect.
  a_pparsed->strSource.erase(a_pparsed->strSource.find_last_not_of(' ') + 1);
  // stol skips the leading blanks, so "   42" becomes 42, and "   -1" becomes -1 for a negative
  // number.
  a_pparsed->lLine = std::stol(match[4]);
  a_pparsed->lErrno = std::stol(match[5]);
  a_pparsed->ullThread = std::stoull(match[6]);
  a_pparsed->lState = std::stol(match[7]);
  a_pparsed->cLetter = match[8].str()[0];
  // The match lies inside strHead, so its length is also the text's offset in the whole line. A
  // cut line matched at $, so its text is "".
  a_pparsed->strText = a_strLine.substr(static_cast<size_t>(match.length(0)));
  return true;
}

// Every line of the file, each checked for CR LF and the prefix.
std::vector<ParsedLine> ReadLog(const std::string& a_strPath) {
  // Parsing and checks run on the bytes as they are on disk at the moment of the call.
  std::string strData = ReadFile(a_strPath);
  std::vector<ParsedLine> vecLines;
  if (!strData.empty()) {
    // Only a whole file can end in a line feed; a last line cut by a concurrent or failed write
    // would not.
    EXPECT_EQ(strData.back(), '\n') << "last line of " << a_strPath << " is cut";
  }
  // Each line here has lost its '\n', so a correct line still ends in '\r'.
  for (const std::string& strRaw : testsupport::Lines(strData)) {
    EXPECT_TRUE(!strRaw.empty() && strRaw.back() == '\r') << "no CR LF: " << strRaw.substr(0, 200);
    // Drops the trailing CR; an empty line stays empty rather than underflowing the size.
    std::string strLine = strRaw.substr(0, strRaw.empty() ? 0 : strRaw.size() - 1);
    ParsedLine parsed;
    // A bad prefix fails the test, but the line is still kept so that the counts seen by callers
    // show the damage.
    EXPECT_TRUE(ParseLine(strLine, &parsed)) << "bad prefix: " << strLine.substr(0, 200);
    vecLines.push_back(parsed);
  }
  return vecLines;
}

// The header block's lines start with "###"; rfind(x, 0) == 0 is a starts-with test.
std::vector<ParsedLine> MessageLines(const std::vector<ParsedLine>& a_vecLines) {
  std::vector<ParsedLine> vecMessages;
  for (const ParsedLine& line : a_vecLines) {
    if (line.strText.rfind("###", 0) != 0) vecMessages.push_back(line);
  }
  return vecMessages;
}

// Counts lines, not occurrences: the bool adds as 0 or 1, and a line that holds the text twice
// counts once.
int CountContaining(const std::vector<ParsedLine>& a_vecLines, const std::string& a_strText) {
  int iCount = 0;
  for (const ParsedLine& line : a_vecLines) iCount += line.strText.find(a_strText) != std::string::npos;
  return iCount;
}

// The log's T field is compared against this, so it must be the kernel's thread id (gettid).
unsigned long long ThreadId() { return static_cast<unsigned long long>(syscall(SYS_gettid)); }

// Each test writes below the test root, and the fallback file is redirected there too.
class LogTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(RootPath("log"));
    // The fallback path is process-wide, so each test sets it again; lines that cannot reach their
    // file land in m_strFallback.
    COsLog::SetFallbackPath(m_strFallback.c_str());
  }
  // Several tests point g_poslog at a log on their stack; clearing it keeps the pointer from
  // dangling into later tests.
  void TearDown() override { g_poslog = nullptr; }

  const std::string m_strPath = RootPath("log/test.log");
  const std::string m_strFallback = RootPath("fallback.log");
};

// ---------------------------------------------------------------------------
// Line layout and header block.

TEST_F(LogTest, EveryLineHasThePrefixAndCrLfAndTheHeaderComesOnceBeforeTheFirstLine) {
  COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
  // One line number is passed to all five calls, so every message line's L field can be checked
  // against it.
  const long lLine = __LINE__ + 1;
  log.Message(__FILE__, lLine, OS_LOG_ERROR, "an error %d", 1);
  log.Message(__FILE__, lLine, OS_LOG_ASSERT, "an assert");
  log.Message(__FILE__, lLine, OS_LOG_PROTOCOL, "a task");
  log.Message(__FILE__, lLine, OS_LOG_INFO, "information <%s>", "text");
  log.Message(__FILE__, lLine, OS_LOG_INFO | OS_LOG_FLUSH, "flushed");

  std::vector<ParsedLine> vecLines = ReadLog(m_strPath);
  // The five header lines come first, then the five messages.
  ASSERT_EQ(vecLines.size(), 10u);
  const char* aszHeader[] = {"### (", "### systemInfo <arch:9 ps:", "### osInfo <Os:", "### appInfo <",
                             "### dllInfo <"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(vecLines[i].strText.rfind(aszHeader[i], 0), 0u) << vecLines[i].strText;
    // The counter starts at 0 with the header, so the messages take counters 5 to 9.
    EXPECT_EQ(vecLines[i].lCounter, static_cast<long>(i));
  }
  // The first header line carries a millisecond timestamp, the debug level, the filter (empty
  // here) and the version.
  const std::regex regexFirst(R"(^### \(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}\) Debug=1 DebugFilter=<> Version=~6\.4\.0\.0$)");
  EXPECT_TRUE(std::regex_search(vecLines[0].strText, regexFirst)) << vecLines[0].strText;
  // The blank after the pid keeps pid 12 from matching inside "pid:123".
  EXPECT_NE(vecLines[1].strText.find("pid:" + std::to_string(getpid()) + " "), std::string::npos);
  EXPECT_NE(vecLines[3].strText.find("test_os"), std::string::npos) << vecLines[3].strText;
  EXPECT_NE(vecLines[4].strText.find("libscandrv.so> 0x"), std::string::npos) << vecLines[4].strText;

  // Python reads the bytes on its own: CR LF only at line ends, the prefix,
  // and the system facts of the header.
  const char* szScript = R"(
import os, platform, re, sys
data = open(sys.argv[1], 'rb').read()
assert data.endswith(b'\r\n'), 'no final CR LF'
lines = data[:-2].split(b'\r\n')
prefix = re.compile(rb'\d{5} \d{9} .{32} [ \d-]{4}\d [ \d-]{4}\d T\d{4,} S\d+ V[EAP.] ')
for line in lines:
    assert b'\r' not in line and b'\n' not in line, line
    assert prefix.match(line), line
text = b'\n'.join(lines).decode()
assert ' ps:%d ' % os.sysconf('SC_PAGE_SIZE') in text
assert ' Kernel:%s>' % platform.release() in text
print(len(lines))
)";
  // Starts at -1 so that a script that never reports leaves a failure.
  int iStatus = -1;
  // The script prints the line count only if every assert in it passed.
  EXPECT_EQ(testsupport::RunPython(szScript, {m_strPath}, &iStatus), "10\n");
  EXPECT_EQ(iStatus, 0);

  // Error E, assert A, protocol P, info '.'; adding OS_LOG_FLUSH does not change the letter.
  const char acLetters[] = {'E', 'A', 'P', '.', '.'};
  const char* aszTexts[] = {"an error 1", "an assert", "a task", "information <text>", "flushed"};
  for (size_t i = 5; i < 10; ++i) {
    const ParsedLine& line = vecLines[i];
    EXPECT_EQ(line.lCounter, static_cast<long>(i));
    EXPECT_EQ(line.strSource, "os_coslog_test");
    EXPECT_EQ(line.lLine, lLine);
    EXPECT_EQ(line.ullThread, ThreadId());
    // With no state word given, the S field shows 9 (see
    // DataSourceStateIsShownFromTheCallersWord).
    EXPECT_EQ(line.lState, 9);
    EXPECT_EQ(line.cLetter, acLetters[i - 5]);
    EXPECT_EQ(line.strText, aszTexts[i - 5]);
  }
}

TEST_F(LogTest, SourceNameIsTheLowerCaseFileWithoutDirectoryAndLastExtension) {
  struct Case {
    const char* szFile;
    const char* szSource;
  };
  // Both '/' and '\\' end the directory part; only the last extension goes ("archive.tar.gz" gives
  // "archive.tar"); a dot in a directory is no extension ("dir.d/plain" gives "plain"); names are
  // cut to 32 columns.
  const Case acase[] = {
      {"/a/b/Dev_CDevImpl_Scan.cpp", "dev_cdevimpl_scan"},
      {"C:\\src\\Os_CosFile.CPP", "os_cosfile"},
      {"archive.tar.gz", "archive.tar"},
      {"noext", "noext"},
      {"dir.d/plain", "plain"},
      {"", ""},
      {nullptr, ""},
      {"/x/a_source_name_much_longer_than_thirty_two_columns.cpp", "a_source_name_much_longer_than_t"},
  };
  COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
  for (const Case& c : acase) log.Message(c.szFile, 7, OS_LOG_INFO, "line");
  std::vector<ParsedLine> vecLines = MessageLines(ReadLog(m_strPath));
  ASSERT_EQ(vecLines.size(), std::size(acase));
  for (size_t i = 0; i < std::size(acase); ++i) EXPECT_EQ(vecLines[i].strSource, acase[i].szSource) << i;
}

// Setup on the same path keeps the file; Setup on a new path starts that file with its own header.
TEST_F(LogTest, HeaderBlockAppearsOncePerFile) {
  COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
  for (int i = 0; i < 3; ++i) log.Message(__FILE__, __LINE__, OS_LOG_INFO, "first file %d", i);
  // Setup with the same file: no second header.
  log.Setup(m_strPath.c_str(), 1, nullptr, nullptr);
  log.Message(__FILE__, __LINE__, OS_LOG_INFO, "same file again");
  const std::string strOther = RootPath("log/other.log");
  // Switching files writes a new header block into other.log; the old file keeps its lines.
  log.Setup(strOther.c_str(), 1, nullptr, nullptr);
  for (int i = 0; i < 3; ++i) log.Message(__FILE__, __LINE__, OS_LOG_INFO, "second file %d", i);

  // Each file has exactly one of each header line, and its first line is the "### (" line.
  for (const std::string& strPath : {m_strPath, strOther}) {
    std::vector<ParsedLine> vecLines = ReadLog(strPath);
    for (const char* szHeader : {"### (", "### systemInfo", "### osInfo", "### appInfo", "### dllInfo"}) {
      EXPECT_EQ(CountContaining(vecLines, szHeader), 1) << strPath << " " << szHeader;
    }
    ASSERT_FALSE(vecLines.empty());
    EXPECT_EQ(vecLines[0].strText.rfind("### (", 0), 0u);
  }
  EXPECT_EQ(CountContaining(ReadLog(m_strPath), "first file"), 3);
  EXPECT_EQ(CountContaining(ReadLog(m_strPath), "same file again"), 1);
  EXPECT_EQ(CountContaining(ReadLog(strOther), "second file"), 3);
  EXPECT_EQ(CountContaining(ReadLog(strOther), "first file"), 0);
}

TEST_F(LogTest, HeaderTruncatesTheFileUnlessAppendModeIsOn) {
  // 0 is a plain level and 2 adds the append bit; both are combined with level 1.
  for (long lAppend : {0L, 2L}) {
    // Content already present, which only append mode keeps.
    testsupport::WriteFile(m_strPath, "old line\r\n");
    COsLog log("scandrv", nullptr, 0, nullptr);
    log.Setup(m_strPath.c_str(), 1 | lAppend, nullptr, nullptr);
    log.Message(__FILE__, __LINE__, OS_LOG_INFO, "new line");
    std::string strData = ReadFile(m_strPath);
    // The old line survives at the start only when the append bit was set.
    EXPECT_EQ(strData.rfind("old line\r\n", 0) == 0, lAppend != 0) << strData.substr(0, 100);
    EXPECT_NE(strData.find("new line\r\n"), std::string::npos);
    EXPECT_EQ(log.GetDebugLevel(), 1) << "the append bit is taken out of the level word";
  }
}

// 0x21 is level 1 plus the comparable bit.
TEST_F(LogTest, ComparableModeWritesCounterTimeAndErrnoAsZeros) {
  COsLog log("scandrv", m_strPath.c_str(), 0x21, nullptr);
  for (int i = 0; i < 3; ++i) {
    // A nonzero errno before each call, so a field that was not zeroed would show it.
    errno = EXDEV;
    log.Message(__FILE__, __LINE__, OS_LOG_INFO, "comparable %d", i);
  }
  std::vector<ParsedLine> vecLines = MessageLines(ReadLog(m_strPath));
  ASSERT_EQ(vecLines.size(), 3u);
  for (const ParsedLine& line : vecLines) {
    // Without comparable mode these lines would carry counters 5, 6 and 7.
    EXPECT_EQ(line.lCounter, 0);
    EXPECT_EQ(line.strTime, "000000000");
    EXPECT_EQ(line.lErrno, 0);
  }
}

// ---------------------------------------------------------------------------
// Levels and filters.

struct LevelCase {
  // The level word given to Setup.
  long lLevel;
  const char* szFilter;  // given to Setup; null keeps none
  // The flag given to Message.
  long lFlag;
  // The source file given to Message; the filter is matched against it.
  const char* szFile;
  // Whether the marker line is expected in the file.
  bool blWritten;
};

// Each row runs as its own test; Setup without the append bit truncates the file, so only that
// row's marker can be counted. Example: the filter "twain ~twn_ctwngui" expands to pmxdat, twn_
// and db_cdbdatum; an info line from dev_cdev is dropped, an error from excluded twn_ctwngui is
// still written, and an assert from dev_cdev is dropped.
const LevelCase s_alevelcase[] = {
    // Level 0 switches off only the lines whose callers test it.
    {0, nullptr, OS_LOG_INFO, "any.cpp", true},
    {0, nullptr, OS_LOG_ERROR, "any.cpp", true},
    {0, nullptr, OS_LOG_ASSERT, "any.cpp", true},
    {0, nullptr, OS_LOG_PROTOCOL, "any.cpp", true},
    {1, nullptr, OS_LOG_INFO | OS_LOG_FLUSH, "any.cpp", true},
    // Find lines only with the debug-find switch, and still filtered.
    {1, nullptr, OS_LOG_FIND, "any.cpp", false},
    {0x401, nullptr, OS_LOG_FIND, "any.cpp", true},
    {0x411, nullptr, OS_LOG_FIND, "any.cpp", true},
    {0x401, "other", OS_LOG_FIND, "any.cpp", false},
    // Bit 0x10: errors, asserts and the USB wire only.
    {0x11, nullptr, OS_LOG_USBWIRE, "any.cpp", true},
    {0x11, nullptr, OS_LOG_INFO, "any.cpp", false},
    {0x11, nullptr, OS_LOG_PROTOCOL, "any.cpp", false},
    {0x11, nullptr, OS_LOG_ERROR, "any.cpp", true},
    {0x11, nullptr, OS_LOG_ASSERT, "any.cpp", true},
    // Bit 0x40: errors, asserts and the memory tracker only.
    {0x41, nullptr, OS_LOG_MEM, "any.cpp", true},
    {0x41, nullptr, OS_LOG_MEMVIRTUAL, "any.cpp", true},
    {0x41, nullptr, OS_LOG_MEMNOTOWNED, "any.cpp", true},
    {0x41, nullptr, OS_LOG_MEMVIRTUALNOTOWNED, "any.cpp", true},
    {0x41, nullptr, OS_LOG_USBWIRE, "any.cpp", false},
    {0x41, nullptr, OS_LOG_INFO, "any.cpp", false},
    {0x41, nullptr, OS_LOG_ERROR, "any.cpp", true},
    // Bit 0x800: errors and asserts, protocol lines subject to 0x10 and 0x40.
    {0x801, nullptr, OS_LOG_ERROR, "any.cpp", true},
    {0x801, nullptr, OS_LOG_ASSERT, "any.cpp", true},
    {0x801, nullptr, OS_LOG_PROTOCOL, "any.cpp", true},
    {0x801, nullptr, OS_LOG_INFO, "any.cpp", false},
    {0x801, nullptr, OS_LOG_USBWIRE, "any.cpp", false},
    {0x811, nullptr, OS_LOG_PROTOCOL, "any.cpp", false},
    {0x811, nullptr, OS_LOG_USBWIRE, "any.cpp", false},
    {0x841, nullptr, OS_LOG_MEM, "any.cpp", false},
    // Filters: words, "~" exclusions, the group words.
    {1, "twain ~twn_ctwngui", OS_LOG_INFO, "/src/twn_ctwngui.cpp", false},
    {1, "twain ~twn_ctwngui", OS_LOG_INFO, "/src/twn_cother.cpp", true},
    {1, "twain ~twn_ctwngui", OS_LOG_INFO, "/src/db_cdbdatum.cpp", true},
    {1, "twain ~twn_ctwngui", OS_LOG_INFO, "/src/pmxdat_x.cpp", true},
    {1, "twain ~twn_ctwngui", OS_LOG_INFO, "/src/dev_cdev.cpp", false},
    {1, "twain ~twn_ctwngui", OS_LOG_ERROR, "/src/dev_cdev.cpp", true},
    {1, "twain ~twn_ctwngui", OS_LOG_ERROR, "/src/twn_ctwngui.cpp", true},
    {1, "twain ~twn_ctwngui", OS_LOG_ASSERT, "/src/dev_cdev.cpp", false},
    {1, "~dev_", OS_LOG_INFO, "/src/dev_cdevimpl_scan.cpp", false},
    {1, "~dev_", OS_LOG_INFO, "/src/os_cosfile.cpp", true},
    {1, "~dev_ ~db_", OS_LOG_INFO, "/src/db_cdatabase.cpp", false},
    {1, "WIRE", OS_LOG_INFO, "/src/pmxhal_usb.cpp", true},
    {1, "WIRE", OS_LOG_INFO, "/src/pmxprot.cpp", true},
    {1, "WIRE", OS_LOG_INFO, "/src/os_cosfile.cpp", false},
    {1, "xml", OS_LOG_INFO, "/src/img_cimgnexil.cpp", true},
    {1, "Xml", OS_LOG_INFO, "/src/twn_ctwngui.cpp", true},
    {1, "XML", OS_LOG_INFO, "/src/twn_cother.cpp", false},
    {1, "Dev_CDevImpl\tos_cosfile", OS_LOG_INFO, "/src/DEV_CDEVIMPL_SCAN.CPP", true},
    {1, "Dev_CDevImpl\tos_cosfile", OS_LOG_INFO, "/src/os_cosfile.cpp", true},
    {1, "Dev_CDevImpl\tos_cosfile", OS_LOG_INFO, "/src/os_costime.cpp", false},
    {1, "", OS_LOG_INFO, "/src/anything.cpp", true},
    {1, "~", OS_LOG_INFO, "/src/anything.cpp", true},
};

// Combines the log fixture with one LevelCase per instance.
class LevelTest : public LogTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(LevelTest, LevelBitsAndFilterDecideWhetherALineIsWritten) {
  const LevelCase& c = GetParam();
  COsLog log("scandrv", nullptr, 0, nullptr);
  log.Setup(m_strPath.c_str(), c.lLevel, c.szFilter, nullptr);
  log.Message(c.szFile, 1, c.lFlag, "the marker line");
  EXPECT_EQ(CountContaining(ReadLog(m_strPath), "the marker line"), c.blWritten ? 1 : 0);
}

// gtest finds this through argument-dependent lookup and prints a failing row's fields instead of
// its raw bytes.
void PrintTo(const LevelCase& a_levelcase, std::ostream* a_postream) {
  *a_postream << "level 0x" << std::hex << a_levelcase.lLevel << std::dec << " filter <"
              << (a_levelcase.szFilter ? a_levelcase.szFilter : "(none)") << "> flag " << a_levelcase.lFlag << " file "
              << a_levelcase.szFile << (a_levelcase.blWritten ? " written" : " dropped");
}

// Test names must be unique, and level and flag repeat across rows; the row index makes each name
// unique, e.g. row 9 gives "Case09_Level11_Flag" followed by its flag in decimal.
std::string LevelCaseName(const testing::TestParamInfo<LevelCase>& a_info) {
  char szName[64];
  std::snprintf(szName, sizeof szName, "Case%02zu_Level%lx_Flag%ld", a_info.index, a_info.param.lLevel,
                a_info.param.lFlag);
  return szName;
}

// One instance per row of s_alevelcase, named by LevelCaseName.
INSTANTIATE_TEST_SUITE_P(Table, LevelTest, testing::ValuesIn(s_alevelcase), LevelCaseName);

TEST_F(LogTest, SetupFilterShowsInTheHeaderAndConstructorFilterIsTakenAsIs) {
  {
    COsLog log("scandrv", nullptr, 0, nullptr);
    // Mixed case and a double blank: the header shows the filter lowercased with "twain" expanded
    // into its words.
    log.Setup(m_strPath.c_str(), 1, "Twain  ~TWN_CTWNGUI", nullptr);
    log.Message("/src/pmxdat.cpp", 1, OS_LOG_INFO, "x");
    std::vector<ParsedLine> vecLines = ReadLog(m_strPath);
    ASSERT_FALSE(vecLines.empty());
    EXPECT_NE(vecLines[0].strText.find("DebugFilter=<pmxdat twn_ db_cdbdatum ~twn_ctwngui>"), std::string::npos)
        << vecLines[0].strText;
  }
  {
    const std::string strPath = RootPath("log/ctor.log");
    // Here the filter is used as it is; "~os_cosfile_x" excludes a name that the "os_cosfile" word
    // would otherwise let through.
    COsLog log("scandrv", strPath.c_str(), 1, "os_cosfile ~os_cosfile_x");
    log.Message("/src/os_cosfile.cpp", 1, OS_LOG_INFO, "kept");
    log.Message("/src/os_cosfile_x.cpp", 1, OS_LOG_INFO, "excluded");
    // A name matching no inclusion word is dropped.
    log.Message("/src/os_costime.cpp", 1, OS_LOG_INFO, "not included");
    std::vector<ParsedLine> vecLines = ReadLog(strPath);
    EXPECT_EQ(CountContaining(vecLines, "kept"), 1);
    EXPECT_EQ(CountContaining(vecLines, "excluded"), 0);
    EXPECT_EQ(CountContaining(vecLines, "not included"), 0);
  }
}

TEST_F(LogTest, ModeBitsAreTakenOutOfTheLevelWordAndSwitchTheirModes) {
  // 0x100 switches dump on and 0x400 debug-find; 0x4 stays in the level word until the first
  // Message turns it into flushing, so the level goes from 0x5 to 0x1.
  COsLog log("scandrv", m_strPath.c_str(), 0x100 | 0x400 | 0x4 | 0x1, nullptr);
  EXPECT_EQ(log.GetDebugLevel(), 0x5);
  EXPECT_TRUE(log.GetIsDump());
  EXPECT_TRUE(log.GetDebugFind());
  EXPECT_FALSE(log.IsFlushing());
  log.Message(__FILE__, __LINE__, OS_LOG_INFO, "switches flushing on");
  EXPECT_TRUE(log.IsFlushing());
  EXPECT_EQ(log.GetDebugLevel(), 0x1);
  // SetDebugLevel stores the word as given; nothing is taken out of 0x123.
  log.SetDebugLevel(0x123);
  EXPECT_EQ(log.GetDebugLevel(), 0x123);

  COsLog logPlain("scandrv", m_strPath.c_str(), 1, nullptr);
  EXPECT_FALSE(logPlain.GetIsDump());
  EXPECT_FALSE(logPlain.GetDebugFind());
  // Setup takes out 0x100, 0x400 and the append bit 0x2, leaving level 0x1.
  logPlain.Setup(m_strPath.c_str(), 0x100 | 0x400 | 0x2 | 0x1, nullptr, nullptr);
  EXPECT_EQ(logPlain.GetDebugLevel(), 0x1);
  EXPECT_TRUE(logPlain.GetIsDump());
  EXPECT_TRUE(logPlain.GetDebugFind());
  EXPECT_EQ(logPlain.DisplayLength(), 512);
}

TEST_F(LogTest, DataSourceStateIsShownFromTheCallersWord) {
  COsLog log("scandrv", m_strPath.c_str(), 0, nullptr);
  // Without a state word the log reports 9 and 0.
  EXPECT_EQ(log.GetDsState(), 9);
  EXPECT_EQ(log.GetIsTWAIN(), 0);
  long lState = 4;
  // A null path keeps the current file: the lines below are read back from m_strPath. From here on
  // the log uses the caller's long.
  log.Setup(nullptr, 0, nullptr, &lState);
  log.Message(__FILE__, __LINE__, OS_LOG_INFO, "state four");
  // Writes through to the caller's variable.
  log.SetDsState(0);
  EXPECT_EQ(lState, 0);
  EXPECT_EQ(log.GetIsTWAIN(), 1);
  log.Message(__FILE__, __LINE__, OS_LOG_INFO, "state zero");
  lState = 5;
  // GetIsTWAIN reads the caller's word on each call, so setting it to 5 shows at once.
  EXPECT_EQ(log.GetIsTWAIN(), 5);
  std::vector<ParsedLine> vecLines = MessageLines(ReadLog(m_strPath));
  ASSERT_EQ(vecLines.size(), 2u);
  // Each line shows the state at the time it was written.
  EXPECT_EQ(vecLines[0].lState, 4);
  EXPECT_EQ(vecLines[1].lState, 0);
}

// ---------------------------------------------------------------------------
// errno.

TEST_F(LogTest, ErrnoIsTheSameAfterEveryKindOfCallAndShowsInTheLine) {
  struct Case {
    const char* szName;
    std::string strPath;
    long lLevel;
    long lFlag;
  };
  // A directory at the log's path, so opening it as a file fails and the fallback is used.
  std::filesystem::create_directories(RootPath("log/blocked.log"));
  const Case acase[] = {
      {"written", m_strPath, 1, OS_LOG_INFO},
      {"filtered by level", m_strPath, 0x11, OS_LOG_INFO},
      {"missing directory", RootPath("missing/x.log"), 1, OS_LOG_INFO},
      {"fallback", RootPath("log/blocked.log"), 1, OS_LOG_INFO},
      {"assert to stderr", m_strPath, 1, OS_LOG_ASSERT},
      {"no file", "", 1, OS_LOG_ERROR},
  };
  for (const Case& c : acase) {
    COsLog log("scandrv", c.strPath.c_str(), c.lLevel, nullptr);
    for (int iErrno : {0, EXDEV, ENOENT}) {
      // Captured so that the assert case's stderr output stays out of the test output.
      testing::internal::CaptureStderr();
      errno = iErrno;
      // Message returns the caller's errno, and errno must be unchanged after it on every path:
      // written, filtered, failed, fallback and no file.
      int iResult = log.Message(__FILE__, __LINE__, c.lFlag, "errno %d", iErrno);
      int iAfter = errno;
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(iAfter, iErrno) << c.szName;
      EXPECT_EQ(iResult, iErrno) << c.szName;
    }
  }
  // Each log opened on m_strPath truncates it when writing its header, so only the three lines of
  // the "assert to stderr" case, the last one on that path, remain.
  int iChecked = 0;
  for (const ParsedLine& line : MessageLines(ReadLog(m_strPath))) {
    if (line.strText.rfind("errno ", 0) != 0) continue;
    // The E field equals the number in the text, e.g. EXDEV both in the field and after "errno ".
    EXPECT_EQ("errno " + std::to_string(line.lErrno), line.strText);
    ++iChecked;
  }
  EXPECT_EQ(iChecked, 3);
}

// ---------------------------------------------------------------------------
// Several processes and threads on one file.

TEST_F(LogTest, TwoProcessesAppendingToOneFileLeaveEveryLineIntact) {
  COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
  // Writing before the fork puts the header in the file first, so the children add none: one "###
  // (" line is expected.
  log.Message(__FILE__, __LINE__, OS_LOG_INFO, "parent before fork");
  constexpr int kLines = 1000;
  // Some lines are longer than any stdio buffer: they must still leave in one piece.
  const std::string strLong(6000, 'x');
  pid_t apid[2];
  for (int iChild = 0; iChild < 2; ++iChild) {
    apid[iChild] = fork();
    ASSERT_GE(apid[iChild], 0);
    if (apid[iChild] == 0) {
      for (int i = 0; i < kLines; ++i) {
        log.Message(__FILE__, __LINE__, OS_LOG_INFO, "child %d line %d <%s>", iChild, i,
                    i % 10 == 0 ? strLong.c_str() : "short");
      }
      // _exit skips gtest's exit handlers and destructors in the child.
      _exit(0);
    }
  }
  for (pid_t pid : apid) {
    int iStatus = 0;
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
  }
  std::vector<ParsedLine> vecLines = ReadLog(m_strPath);
  EXPECT_EQ(CountContaining(vecLines, "### ("), 1);
  std::vector<ParsedLine> vecMessages = MessageLines(vecLines);
  // 1000 lines from each child plus the parent's one.
  ASSERT_EQ(vecMessages.size(), 2u * kLines + 1);
  std::set<std::string> setSeen;
  for (const ParsedLine& line : vecMessages) {
    if (line.strText == "parent before fork") continue;
    int iChild = -1, iLine = -1;
    ASSERT_EQ(std::sscanf(line.strText.c_str(), "child %d line %d", &iChild, &iLine), 2) << line.strText;
    // Any interleaving of bytes from the two children inside a line would make the text differ
    // from this.
    std::string strExpected = "child " + std::to_string(iChild) + " line " + std::to_string(iLine) + " <" +
                              (iLine % 10 == 0 ? strLong : std::string("short")) + ">";
    EXPECT_EQ(line.strText, strExpected);
    // The first 40 characters identify child and line; with the size check above, 2000 distinct
    // keys mean no line is duplicated or missing.
    setSeen.insert(line.strText.substr(0, 40));
  }
  EXPECT_EQ(setSeen.size(), 2u * kLines);
}

TEST_F(LogTest, ThreadsLoggingTogetherWriteWholeLinesInCounterOrder) {
  COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
  constexpr int kThreads = 16;
  constexpr int kLines = 200;
  std::vector<std::thread> vecThreads;
  for (int t = 0; t < kThreads; ++t) {
    vecThreads.emplace_back([&log, t] {
      // Pads of 0 to 4500 characters give each thread's lines a different length.
      std::string strPad(static_cast<size_t>(t * 300), 'p');
      for (int i = 0; i < kLines; ++i) log.Message(__FILE__, __LINE__, OS_LOG_INFO, "t%d i%d %s", t, i, strPad.c_str());
    });
  }
  for (std::thread& thread : vecThreads) thread.join();
  std::vector<ParsedLine> vecLines = ReadLog(m_strPath);
  // 5 header lines plus 16 × 200 = 3205.
  ASSERT_EQ(vecLines.size(), 5u + kThreads * kLines);
  std::set<unsigned long long> setThreads;
  for (size_t i = 0; i < vecLines.size(); ++i) {
    // Counters must reach the file in order: a line written out of order by another thread would
    // break the sequence.
    EXPECT_EQ(vecLines[i].lCounter, static_cast<long>(i));
    if (i >= 5) setThreads.insert(vecLines[i].ullThread);
  }
  // All 16 thread ids must appear in the T fields.
  EXPECT_EQ(setThreads.size(), static_cast<size_t>(kThreads));
}

TEST_F(LogTest, ASixtyFifthThreadWritesNothingWhileSixtyFourRun) {
  COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
  constexpr int kThreads = 64;
  std::atomic<int> iLogged{0};
  std::atomic<bool> blRelease{false};
  std::vector<std::thread> vecThreads;
  for (int t = 0; t < kThreads; ++t) {
    vecThreads.emplace_back([&, t] {
      log.Message(__FILE__, __LINE__, OS_LOG_INFO, "holder %d", t);
      ++iLogged;
      while (!blRelease.load()) std::this_thread::yield();
    });
  }
  while (iLogged.load() < kThreads) std::this_thread::yield();
  log.Message(__FILE__, __LINE__, OS_LOG_ERROR, "the sixty-fifth");
  std::vector<ParsedLine> vecLines = ReadLog(m_strPath);
  EXPECT_EQ(CountContaining(vecLines, "holder "), kThreads);
  // The 65th live thread's line is dropped rather than written.
  EXPECT_EQ(CountContaining(vecLines, "the sixty-fifth"), 0);
  // A child forked now holds only the forking thread: the parent's slots are
  // free for it.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child's one thread must be able to log even though the parent still has 64 threads.
    log.Message(__FILE__, __LINE__, OS_LOG_ERROR, "from the child");
    _exit(0);
  }
  int iStatus = 0;
  ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
  EXPECT_EQ(CountContaining(ReadLog(m_strPath), "from the child"), 1);
  blRelease = true;
  for (std::thread& thread : vecThreads) thread.join();
  // Slots of ended threads are taken over.
  log.Message(__FILE__, __LINE__, OS_LOG_ERROR, "after the others ended");
  // 100 threads one after another, more than 64 in total: each is counted only if ended threads'
  // slots are reused.
  for (int t = 0; t < 100; ++t) {
    std::thread([&log, t] { log.Message(__FILE__, __LINE__, OS_LOG_INFO, "short-lived %d", t); }).join();
  }
  vecLines = ReadLog(m_strPath);
  EXPECT_EQ(CountContaining(vecLines, "after the others ended"), 1);
  EXPECT_EQ(CountContaining(vecLines, "short-lived "), 100);
}

TEST_F(LogTest, ReconfiguringWhileOtherThreadsLogKeepsEveryLineWhole) {
  COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
  long lState = 3;
  std::atomic<bool> blStop{false};
  std::vector<std::thread> vecThreads;
  for (int t = 0; t < 4; ++t) {
    // Odd workers log as dev_cdev, even ones as os_cosfile, so the alternating filters let
    // different workers through.
    vecThreads.emplace_back([&log, &blStop, t] {
      for (int i = 0; !blStop.load(); ++i) {
        log.Message(t % 2 ? "/src/dev_cdev.cpp" : "/src/os_cosfile.cpp", i, OS_LOG_INFO, "worker %d line %d", t, i);
      }
    });
  }
  const std::string strOther = RootPath("log/other.log");
  for (int i = 0; i < 50; ++i) {
    // For example, i = 0 gives m_strPath, "~dev_" and no state word; i = 1 gives other.log, "dev_"
    // and &lState.
    log.Setup(i % 2 ? strOther.c_str() : m_strPath.c_str(), 1, i % 3 ? "dev_" : "~dev_", i % 2 ? &lState : nullptr);
    char szName[512];
    log.GetFilename(szName, sizeof szName);
    log.SetDsState(i);
    log.SetDebugLevel(1);
  }
  blStop = true;
  for (std::thread& thread : vecThreads) thread.join();
  for (const std::string& strPath : {m_strPath, strOther}) {
    // A line whose text is empty would mean it was cut while the log was being reconfigured.
    for (const ParsedLine& line : ReadLog(strPath)) EXPECT_FALSE(line.strText.empty());
  }
}

// Logs until cancelled; pthread_testcancel gives a cancellation point on every pass.
void* LogForEver(void* a_pvLog) {
  COsLog* plog = static_cast<COsLog*>(a_pvLog);
  for (;;) {
    plog->Message(__FILE__, __LINE__, OS_LOG_INFO, "looping");
    pthread_testcancel();
  }
  // Never reached; the return satisfies the pthread start routine's signature.
  return nullptr;
}

// Waits up to two seconds for a child; kills it when it hangs.
bool ChildEndedWell(pid_t a_pid) {
  for (int i = 0; i < 200; ++i) {
    int iStatus = 0;
    if (waitpid(a_pid, &iStatus, WNOHANG) == a_pid) return WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0;
    usleep(10000);
  }
  // A hung child is killed and reaped so that it does not outlive the test.
  kill(a_pid, SIGKILL);
  waitpid(a_pid, nullptr, 0);
  return false;
}

TEST_F(LogTest, AChildForkedWhileAnotherThreadWritesCanLog) {
  COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
  // The header is already written, so a child's first line goes straight to the file.
  log.Message(__FILE__, __LINE__, OS_LOG_INFO, "header written before any fork");
  // Another log shares the line lock; long lines keep it taken most of the time.
  COsLog logBusy("busy", "/dev/null", 1, nullptr);
  std::atomic<bool> blStop{false};
  std::atomic<int> iWritten{0};
  std::thread threadWriter([&logBusy, &blStop, &iWritten] {
    // 256 KiB per line keeps the writer inside Message for most of the time.
    const std::string strLong(256 * 1024, 'w');
    while (!blStop.load()) {
      logBusy.Message(__FILE__, __LINE__, OS_LOG_INFO, "%s", strLong.c_str());
      ++iWritten;
    }
  });
  while (iWritten.load() == 0) std::this_thread::yield();
  const int iWrittenBefore = iWritten.load();
  for (int i = 0; i < 20; ++i) {
    // Forked while the writer thread may be inside logBusy's Message; a child that could not take
    // the line lock would hang and fail ChildEndedWell.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      log.Message(__FILE__, __LINE__, OS_LOG_ERROR, "child %d", i);
      _exit(0);
    }
    EXPECT_TRUE(ChildEndedWell(pid)) << "child " << i << " hung or failed";
  }
  blStop = true;
  threadWriter.join();
  std::vector<ParsedLine> vecLines = ReadLog(m_strPath);
  // A multiset, so that a line written twice shows as a count of 2.
  std::multiset<std::string> setTexts;
  for (const ParsedLine& line : vecLines) setTexts.insert(line.strText);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(setTexts.count("child " + std::to_string(i)), 1u) << i;
  // The writer kept writing while the children were forked (how much depends on the load).
  EXPECT_GT(iWritten.load(), iWrittenBefore);
}

// The iterator's own descriptor is counted as well; this only works because both calls count in
// the same way.
size_t OpenDescriptors() {
  size_t sizetCount = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) sizetCount += entry.exists() ? 1 : 0;
  return sizetCount;
}

TEST_F(LogTest, AThreadCancelledWhileLoggingLeavesNoLockTakenAndNoFileOpen) {
  COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
  log.Message(__FILE__, __LINE__, OS_LOG_INFO, "before");
  // Taken after the first line, so any descriptor the log itself keeps is already part of the
  // baseline.
  const size_t sizetDescriptors = OpenDescriptors();
  for (int iRound = 0; iRound < 20; ++iRound) {
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, LogForEver, &log), 0);
    // About 5 ms lets the thread get into its loop before it is cancelled.
    usleep(5000);
    pthread_cancel(thread);
    pthread_join(thread, nullptr);
    // Would block or be dropped if the cancelled thread had left the lock taken.
    log.Message(__FILE__, __LINE__, OS_LOG_INFO, "after cancel %d", iRound);
  }
  EXPECT_EQ(CountContaining(ReadLog(m_strPath), "after cancel "), 20);
  // No descriptor is left open by a write that was cancelled.
  EXPECT_EQ(OpenDescriptors(), sizetDescriptors);
}

// ---------------------------------------------------------------------------
// Bad input.

TEST_F(LogTest, NullArgumentsAreHandled) {
  COsLog logNothing(nullptr, nullptr, 1, nullptr);
  errno = EXDEV;
  // Even with no name and no file, Message returns the caller's errno.
  EXPECT_EQ(logNothing.Message(nullptr, 0, OS_LOG_ERROR, "%s", "nowhere"), EXDEV);
  logNothing.Setup(nullptr, 1, nullptr, nullptr);
  EXPECT_EQ(logNothing.SetHopeless(0), 1) << "no file: nothing to write to";
  logNothing.Flush();
  char szBuffer[64] = "untouched";
  // Success with an empty string when the log has no file.
  EXPECT_EQ(logNothing.GetLogFile(szBuffer, sizeof szBuffer), OS_STS_SUCCESS);
  EXPECT_STREQ(szBuffer, "");

  COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
  const char* szNoFormat = nullptr;
  // A null format and a null source still give a line, with empty source and empty text.
  log.Message(nullptr, 5, OS_LOG_INFO, szNoFormat);
  log.Message(__FILE__, __LINE__, OS_LOG_INFO, "%s", "after nulls");
  // A null buffer and a zero size are both refused.
  EXPECT_EQ(log.GetLogFile(nullptr, 10), OS_STS_BAD_ARGUMENT);
  EXPECT_EQ(log.GetLogFile(szBuffer, 0), OS_STS_BAD_ARGUMENT);
  // Must not crash; no result is checked.
  log.GetFilename(nullptr, 10);
  std::vector<ParsedLine> vecLines = MessageLines(ReadLog(m_strPath));
  ASSERT_EQ(vecLines.size(), 2u);
  EXPECT_EQ(vecLines[0].strSource, "");
  EXPECT_EQ(vecLines[0].strText, "");
  EXPECT_EQ(vecLines[1].strText, "after nulls");
}

TEST_F(LogTest, GetLogFileRefusesABufferThePathDoesNotFitWithRoomToSpare) {
  COsLog log("scandrv", "/ab/cd.log", 0, nullptr);  // 10 characters
  struct Case {
    size_t sizetBuffer;
    EOSSTS eossts;
  };
  // The 10 characters plus the terminator need 11 bytes, yet 11 is refused: a byte beyond the
  // terminator must be free; 12 succeeds.
  for (const Case& c : {Case{10, OS_STS_BAD_ARGUMENT}, Case{11, OS_STS_BAD_ARGUMENT}, Case{12, OS_STS_SUCCESS}}) {
    char szBuffer[32] = "x";
    EXPECT_EQ(log.GetLogFile(szBuffer, c.sizetBuffer), c.eossts) << c.sizetBuffer;
    if (c.eossts == OS_STS_SUCCESS) {
      EXPECT_STREQ(szBuffer, "/ab/cd.log");
    }
  }
  char szName[32];
  log.GetFilename(szName, sizeof szName);
  EXPECT_STREQ(szName, "/ab/cd.log");
}

TEST_F(LogTest, ATextLongerThanTheLineBufferLeavesThePrefixAlone) {
  COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
  struct Case {
    size_t sizetText;
    bool blWhole;
  };
  // The prefix takes part of the buffer, so a text 200 short of kOsLogFinalSize fits and one 20
  // short does not.
  const Case acase[] = {{100, true}, {kOsLogFinalSize - 200, true}, {kOsLogFinalSize - 20, false},
                        {2 * kOsLogFinalSize, false}};
  for (const Case& c : acase) {
    std::string strText(c.sizetText, 'z');
    testing::internal::CaptureStderr();
    log.Message(__FILE__, __LINE__, OS_LOG_INFO, "%s", strText.c_str());
    std::string strErr = testing::internal::GetCapturedStderr();
    // A cut line is reported on stderr with the helper's format, not the text.
    EXPECT_EQ(strErr.find("LogSStrCatf failed...<%s>") != std::string::npos, !c.blWhole) << strErr;
  }
  std::vector<ParsedLine> vecLines = MessageLines(ReadLog(m_strPath));
  ASSERT_EQ(vecLines.size(), std::size(acase));
  for (size_t i = 0; i < std::size(acase); ++i) {
    // A text that does not fit is dropped whole rather than truncated: the line keeps only its
    // prefix.
    EXPECT_EQ(vecLines[i].strText.size(), acase[i].blWhole ? acase[i].sizetText : 0u) << i;
  }
  std::string strData = ReadFile(m_strPath);
  EXPECT_NE(strData.find(" V.\r\n"), std::string::npos) << "a cut line ends where the prefix's blank was";
}

// A %W printf handler that calls the log while the log is formatting a line.
int PrintInner(FILE* a_pfile, const struct printf_info*, const void* const*) {
  // Logging from inside the log's own formatting.
  if (g_poslog) g_poslog->Message(__FILE__, __LINE__, OS_LOG_ERROR, "nested line");
  // 5 is the number of characters printed, the length of "inner".
  return std::fputs("inner", a_pfile) < 0 ? -1 : 5;
}

// Declares that %W takes one int argument.
int PrintInnerArgs(const struct printf_info*, size_t a_sizetArgs, int* a_piTypes, int* a_piSizes) {
  if (a_sizetArgs > 0) {
    a_piTypes[0] = PA_INT;
    a_piSizes[0] = sizeof(int);
  }
  // The number of arguments %W consumes.
  return 1;
}

TEST_F(LogTest, LoggingFromInsideTheLogIsDropped) {
  COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
  g_poslog = &log;
  // A glibc extension; the registration is process-wide and stays after this test.
  ASSERT_EQ(register_printf_specifier('W', PrintInner, PrintInnerArgs), 0);
  const char* szFormat = "outer %W";
  // The 0 is the int that %W consumes.
  log.Message(__FILE__, __LINE__, OS_LOG_INFO, szFormat, 0);
  log.Message(__FILE__, __LINE__, OS_LOG_INFO, "after");
  std::vector<ParsedLine> vecLines = MessageLines(ReadLog(m_strPath));
  ASSERT_EQ(vecLines.size(), 2u);
  // The handler's output is in the line, but its own nested line was dropped.
  EXPECT_EQ(vecLines[0].strText, "outer inner");
  EXPECT_EQ(CountContaining(vecLines, "nested line"), 0);
}

TEST_F(LogTest, TheDebugDirectoryIsCreatedWithoutItsOwnLogLinesReachingTheLog) {
  const std::string strDebugDir = RootPath("debug/deeper");
  // Set before construction so the log picks a file inside this directory, which does not exist
  // yet.
  setenv("PMX_DEBUGDIR", strDebugDir.c_str(), 1);
  COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
  g_poslog = &log;  // the directory creation logs at debug level
  log.Message(__FILE__, __LINE__, OS_LOG_INFO, "into the debug directory");
  // Unset at once so later logs do not use it.
  unsetenv("PMX_DEBUGDIR");
  char szPath[512];
  ASSERT_EQ(log.GetLogFile(szPath, sizeof szPath), OS_STS_SUCCESS);
  // A 17-digit name with .log inside the debug directory.
  EXPECT_TRUE(std::regex_match(std::string(szPath), std::regex(strDebugDir + R"(/\d{17}\.log)"))) << szPath;
  std::vector<ParsedLine> vecLines = ReadLog(szPath);
  EXPECT_EQ(CountContaining(vecLines, "into the debug directory"), 1);
  EXPECT_EQ(CountContaining(vecLines, "Creating directory"), 0);
  // The given path is not used once a debug directory is set.
  EXPECT_FALSE(FileExists(m_strPath));
}

// ---------------------------------------------------------------------------
// Opening the file.

TEST_F(LogTest, AnUnwritablePathFallsBackThenFallsSilent) {
  std::filesystem::create_directories(RootPath("log/blocked.log"));
  const std::string strBlocked = RootPath("log/blocked.log");
  struct Case {
    const char* szName;
    int iKind;  // 0 new file, 1 link to a file, 2 fifo, 3 directory, 4 existing file
    bool blWritten;
  };
  const Case acase[] = {{"new file", 0, true},   {"symbolic link", 1, false}, {"fifo", 2, false},
                        {"directory", 3, false}, {"existing file", 4, true}};
  for (const Case& c : acase) {
    const std::string strFallback = RootPath(std::string("fallback-") + std::to_string(c.iKind));
    const std::string strTarget = RootPath("link-target");
    // Must stay empty: the log may not write through a link to it.
    testsupport::WriteFile(strTarget, "");
    if (c.iKind == 1) std::filesystem::create_symlink(strTarget, strFallback);
    if (c.iKind == 2) {
      ASSERT_EQ(mkfifo(strFallback.c_str(), 0600), 0);
    }
    if (c.iKind == 3) std::filesystem::create_directories(strFallback);
    if (c.iKind == 4) {
      testsupport::WriteFile(strFallback, "");
      chmod(strFallback.c_str(), 0640);
    }
    // A new fallback path for each kind, each tried by a new log.
    COsLog::SetFallbackPath(strFallback.c_str());
    COsLog log("scandrv", strBlocked.c_str(), 1, nullptr);
    log.Message(__FILE__, __LINE__, OS_LOG_ERROR, "needs a fallback");
    log.Message(__FILE__, __LINE__, OS_LOG_ERROR, "and again");
    // 0 when the fallback took the lines, 1 when no file could be written.
    EXPECT_EQ(log.SetHopeless(0), c.blWritten ? 0 : 1) << c.szName;
    EXPECT_EQ(ReadFile(strTarget), "") << c.szName;
    // The blocked path is left as a directory.
    EXPECT_TRUE(std::filesystem::is_directory(strBlocked));
    if (c.blWritten) {
      std::vector<ParsedLine> vecLines = ReadLog(strFallback);
      EXPECT_EQ(CountContaining(vecLines, "needs a fallback"), 1) << c.szName;
      EXPECT_EQ(CountContaining(vecLines, "and again"), 1) << c.szName;
      struct stat st;
      ASSERT_EQ(stat(strFallback.c_str(), &st), 0);
      // Only a file the log made gets its mode; another's keeps its own.
      EXPECT_EQ(st.st_mode & 07777, c.iKind == 0 ? 0777u : 0640u) << "ForceFileCreationMask 511";
    }
  }
}

// The log's directory is open to other users: a link made at the log's
// name (to a file, dangling, or to a fifo) is never written through nor
// has its target's mode changed; the lines go to the fallback.
TEST_F(LogTest, ALinkAtTheLogsNameIsNeverWrittenThrough) {
  // A file that is not the log's; its content and mode must stay as they are.
  const std::string strTarget = RootPath("victim");
  testsupport::WriteFile(strTarget, "victim");
  chmod(strTarget.c_str(), 0640);
  // A link to an existing file, then a dangling link whose target must not be created.
  for (const std::string& strTo : {strTarget, RootPath("made-through-the-link")}) {
    // Removes the previous round's link before making the next one.
    std::filesystem::remove(m_strPath);
    std::filesystem::create_symlink(strTo, m_strPath);
    COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
    log.Message(__FILE__, __LINE__, OS_LOG_ERROR, "not through the link");
    EXPECT_EQ(ReadFile(strTarget), "victim") << strTo;
    EXPECT_FALSE(FileExists(RootPath("made-through-the-link"))) << strTo;
    EXPECT_EQ(CountContaining(ReadLog(m_strFallback), "not through the link"), 1) << strTo;
  }
  struct stat st;
  ASSERT_EQ(stat(strTarget.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(LogTest, NewFilesGetTheirModesWithoutTouchingTheProcessUmask) {
  // A strict umask, which the log must neither depend on nor change.
  mode_t modeOld = umask(077);
  {
    COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
    log.Message(__FILE__, __LINE__, OS_LOG_INFO, "first");
    struct stat st;
    ASSERT_EQ(stat(m_strPath.c_str(), &st), 0);
    // 0666 despite the umask 077.
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    // A directory that went away is made again along the path.
    std::filesystem::remove_all(RootPath("log"));
    log.Message(__FILE__, __LINE__, OS_LOG_INFO, "second");
    ASSERT_EQ(stat(m_strPath.c_str(), &st), 0);
    // The file made again after its directory was recreated is expected to be 0777.
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    EXPECT_EQ(CountContaining(ReadLog(m_strPath), "second"), 1);
    // The directory is recreated, so nothing goes to the fallback.
    EXPECT_FALSE(FileExists(m_strFallback));
  }
  // umask returns the mask in force, which is still 077 if the log left it unchanged.
  EXPECT_EQ(umask(modeOld), 077u);
}

TEST_F(LogTest, AMissingLogDirectoryDropsLinesUntilItAppears) {
  const std::string strDir = RootPath("later");
  const std::string strPath = strDir + "/x.log";
  COsLog log("scandrv", strPath.c_str(), 1, nullptr);
  // Dropped: the directory is not created and no fallback is used.
  log.Message(__FILE__, __LINE__, OS_LOG_ERROR, "too early");
  EXPECT_FALSE(FileExists(strDir));
  EXPECT_FALSE(FileExists(m_strFallback));
  // 0: the log keeps trying this path.
  EXPECT_EQ(log.SetHopeless(0), 0);
  std::filesystem::create_directories(strDir);
  log.Message(__FILE__, __LINE__, OS_LOG_ERROR, "in time");
  std::vector<ParsedLine> vecLines = ReadLog(strPath);
  // The header's five lines plus "in time".
  ASSERT_EQ(vecLines.size(), 6u);
  EXPECT_EQ(vecLines[0].strText.rfind("### (", 0), 0u);
  EXPECT_EQ(vecLines[5].strText, "in time");
  EXPECT_EQ(CountContaining(vecLines, "too early"), 0);
}

// ---------------------------------------------------------------------------
// Paths and environment.

std::string ModuleRootName() {
  // Links resolved, then the name of the directory two levels up, e.g. "x" for
  // /opt/x/lib/libscandrv.so.
  std::filesystem::path pathLib = std::filesystem::canonical(SCANDRV_LIBRARY_PATH);
  return pathLib.parent_path().parent_path().filename().string();
}

TEST_F(LogTest, PathsFromVariablesAndTheLogDirectory) {
  struct Case {
    const char* szName;
    const char* szFile;
    bool blSetup;
    const char* szLogDir;
    std::string strExpected;  // a regex
  };
  const std::string strRoot = testsupport::Root();
  const std::string strModule = ModuleRootName();
  // Set but empty; it is treated like a missing variable (".").
  setenv("SCANDRV_TEST_EMPTY", "", 1);
  // The expected paths take @HOME@ to be the test root. A constructor path with a variable has
  // "\\" and "//" turned into "/" and its extension replaced by "_" plus the module and ".log"; a
  // single '@' is left as it is. PMX_LOGDIR replaces constructor paths with a variable and every
  // Setup path.
  const Case acase[] = {
      {"ctor variable", "@HOME@\\logs//pmx.txt", false, nullptr, strRoot + "/logs/pmx_" + strModule + "\\.log"},
      {"ctor no extension", "@HOME@/logs/pmx", false, nullptr, strRoot + "/logs/pmx_" + strModule + "\\.log"},
      {"ctor missing variable", "@SCANDRV_TEST_NONE@/a.b/c.d", false, nullptr, "\\./a\\.b/c_" + strModule + "\\.log"},
      {"ctor empty variable", "@SCANDRV_TEST_EMPTY@/c", false, nullptr, "\\./c_" + strModule + "\\.log"},
      {"ctor plain", "/plain/x.txt", false, nullptr, "/plain/x\\.txt"},
      {"ctor one at", "@HOME/x.txt", false, nullptr, "@HOME/x\\.txt"},
      {"ctor log dir", "@HOME@/x.txt", false, "/var/logs", "/var/logs/pmx_\\d{17}\\.log"},
      {"ctor plain ignores log dir", "/plain/x.txt", false, "/var/logs", "/plain/x\\.txt"},
      {"setup variable", "@HOME@/y.txt", true, nullptr, strRoot + "/y\\.txt"},
      {"setup plain", "rel/y.txt", true, nullptr, "rel/y\\.txt"},
      {"setup log dir", "rel/y.txt", true, "/var/logs", "/var/logs/pmx_\\d{17}\\.log"},
  };
  for (const Case& c : acase) {
    // Set only around construction and Setup, and unset before the next case.
    if (c.szLogDir) setenv("PMX_LOGDIR", c.szLogDir, 1);
    COsLog log("scandrv", c.blSetup ? nullptr : c.szFile, 0, nullptr);
    if (c.blSetup) log.Setup(c.szFile, 0, nullptr, nullptr);
    unsetenv("PMX_LOGDIR");
    char szPath[512];
    ASSERT_EQ(log.GetLogFile(szPath, sizeof szPath), OS_STS_SUCCESS) << c.szName;
    EXPECT_TRUE(std::regex_match(std::string(szPath), std::regex(c.strExpected))) << c.szName << ": " << szPath;
  }
}

TEST_F(LogTest, AssertsGoToStandardErrorUnlessSwitchedOff) {
  struct Case {
    const char* szAssert;  // PMX_ASSERT, null when unset
    long lLevel;
    bool blStderr;
  };
  // Unset, "1" and "10" print the assert; "0" and "00x" do not; level 0 never does.
  const Case acase[] = {{nullptr, 1, true}, {"1", 1, true}, {"0", 1, false}, {"00x", 1, false},
                        {"10", 1, true},    {nullptr, 0, false}};
  for (const Case& c : acase) {
    if (c.szAssert) setenv("PMX_ASSERT", c.szAssert, 1);
    COsLog log("scandrv", m_strPath.c_str(), c.lLevel, nullptr);
    unsetenv("PMX_ASSERT");
    testing::internal::CaptureStderr();
    log.Message("/src/file.cpp", 42, OS_LOG_ASSERT, "assert %d", 7);
    log.Message("/src/file.cpp", 43, OS_LOG_ERROR, "error %d", 8);
    std::string strErr = testing::internal::GetCapturedStderr();
    // Only the assert line goes to stderr, with its format unexpanded; the error line does not.
    EXPECT_EQ(strErr, c.blStderr ? "</src/file.cpp> <42> <assert %d>\r\n" : "")
        << (c.szAssert ? c.szAssert : "unset") << " " << c.lLevel;
  }
  COsLog log("scandrv", m_strPath.c_str(), 1, nullptr);
  // Switches the stderr copy off for a log that would otherwise print it.
  log.EnableAssert(false);
  testing::internal::CaptureStderr();
  log.Message("/src/file.cpp", 42, OS_LOG_ASSERT, "assert");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LogTest, DeletingTheProcessWideLogClearsThePointer) {
  COsLog* plog = new COsLog("scandrv", m_strPath.c_str(), 1, nullptr);
  g_poslog = plog;
  // A second live log, so the one deleted is not the only log.
  COsLog logOther("other", nullptr, 0, nullptr);
  delete plog;
  // Deleting the log that g_poslog points at clears the pointer.
  EXPECT_EQ(g_poslog, nullptr);
  // The deletion writes its own line to the file before the log goes.
  EXPECT_EQ(CountContaining(ReadLog(m_strPath), "delete-object"), 1);
}

// ---------------------------------------------------------------------------
// The log's own string helpers.

TEST(LogStringTest, HelpersRefuseBadArgumentsAndReportOnStandardError) {
  struct Case {
    const char* szName;
    int (*pfn)(char*, size_t, const char*);
    bool blNullBuffer;
    size_t sizetBuffer;
    const char* szStart;
    const char* szArgument;
    int iResult;
    const char* szBuffer;
    const char* szErr;
  };
  // The argument is passed through "%s" so that it is never read as a format; a null argument
  // passes a null format instead.
  auto printf_ = [](char* b, size_t s, const char* f) { return LogSStrPrintf(b, s, f ? "%s" : nullptr, f); };
  auto catf = [](char* b, size_t s, const char* f) { return LogSStrCatf(b, s, f ? "%s" : nullptr, f); };
  auto cat = [](char* b, size_t s, const char* t) { return LogSStrCat(b, s, t); };
  // printf and catf truncate and return -1 ("hello" in 5 bytes gives "hell"), while cat leaves the
  // buffer unchanged when the text does not fit. Results on success are the new length, e.g. "ab"
  // + "cd" gives 4.
  const Case acase[] = {
      {"printf fits", printf_, false, 6, "", "hello", 5, "hello", ""},
      {"printf cut", printf_, false, 5, "", "hello", -1, "hell", "LogSStrPrintf failed...<%s>\n"},
      {"printf null buffer", printf_, true, 5, "", "x", -1, nullptr, "LogSStrPrintf failed..."},
      {"printf zero size", printf_, false, 0, "ab", "x", -1, "ab", "LogSStrPrintf failed..."},
      {"printf null format", printf_, false, 5, "ab", nullptr, -1, "ab", "LogSStrPrintf failed..."},
      {"catf fits", catf, false, 6, "ab", "123", 5, "ab123", ""},
      {"catf cut", catf, false, 6, "ab", "1234", -1, "ab123", "LogSStrCatf failed...<%s>\n"},
      {"catf null format", catf, false, 6, "ab", nullptr, -1, "ab", "LogSStrCatf failed..."},
      {"cat fits", cat, false, 5, "ab", "cd", 4, "abcd", ""},
      {"cat does not fit", cat, false, 5, "ab", "cde", -1, "ab", "LogSStrCat failed...<cde>\n"},
      {"cat null text", cat, false, 5, "ab", nullptr, -1, "ab", "LogSStrCat failed..."},
      {"cat null buffer", cat, true, 5, "", "x", -1, nullptr, "LogSStrCat failed..."},
  };
  for (const Case& c : acase) {
    // 16 bytes is more than any sizetBuffer in the table, so no case can write past the array.
    char szBuffer[16];
    std::strcpy(szBuffer, c.szStart);
    testing::internal::CaptureStderr();
    int iResult = c.pfn(c.blNullBuffer ? nullptr : szBuffer, c.sizetBuffer, c.szArgument);
    std::string strErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(iResult, c.iResult) << c.szName;
    if (c.szBuffer) {
      EXPECT_STREQ(szBuffer, c.szBuffer) << c.szName;
    }
    // An empty szErr means nothing may appear on stderr; otherwise stderr must start with it.
    if (!*c.szErr) {
      EXPECT_EQ(strErr, "") << c.szName;
    } else {
      EXPECT_EQ(strErr.rfind(c.szErr, 0), 0u) << c.szName << ": " << strErr;
    }
  }
}

}  // namespace
