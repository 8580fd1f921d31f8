// Table and firmware packages: scripts packed and read back by an
// independent reader, the model bytes per model range, Unpack and Get, the
// GetPacket passes, the script messages with their line numbers, and
// damaged packages and scripts refused with a message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "../log_capture.h"
#include "formats_testutil.h"
#include "pg_cpackage.h"

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::RootPath;
using testsupport::WriteFile;

namespace {

// Builds a byte pattern in which byte i holds i plus the seed, wrapping at 256. Data(80, 1) holds
// 1 through 80, so any offset in a packed file can be predicted by the checks below.
std::string Data(size_t a_sizet, uint8_t a_u8Seed) {
  std::string data(a_sizet, '\0');
  for (size_t i = 0; i < a_sizet; ++i) data[i] = static_cast<char>(i + a_u8Seed);
  return data;
}

// Reads the message that the package's last failed call left behind, so assertions can print why a
// step failed.
std::string Message(CPackage& a_cpackage) {
  char szMessage[256];
  a_cpackage.Get(PG_FIELD_MESSAGE, szMessage, sizeof szMessage);
  return szMessage;
}

std::string Field(CPackage& a_cpackage, EPGFIELD a_epgfield) {
  // Zeroed first, so a failed Get, which the EXPECT reports with the field number, yields an empty
  // string instead of stale bytes.
  char szField[256] = {};
  EXPECT_EQ(a_cpackage.Get(a_epgfield, szField, sizeof szField), PG_SUCCESS) << a_epgfield;
  return szField;
}

// Three files in a directory of their own and a script naming them.
std::string MakeScript(const std::string& a_dir, const std::string& a_model) {
  std::filesystem::create_directories(a_dir);
  WriteFile(a_dir + "/long.bin", Data(100, 0));
  WriteFile(a_dir + "/short.bin", Data(80, 1));
  WriteFile(a_dir + "/tiny.bin", Data(50, 2));
  std::string script = a_dir + "/tables.script";
  // The script mixes CR LF line ends, a leading comment line, a blank line, a tab before a key,
  // spaces around '=', a quoted value and a trailing "; " comment, so one pack exercises all of
  // these. The three files use the SCANNER, NEXIL and NONE destinations, which the reader reports
  // as 3, 1 and 2.
  WriteFile(script, "; colour tables\r\n[PACKAGE]\r\nMODEL=" + a_model +
                        "\r\nTYPE=COLORTABLE\r\nVERSION = \"1.2\"\r\nDESCRIPTION=Colour tables ; of the model\r\n"
                        "[FILE]\r\nNAME=long.bin\r\nTYPE=COLORTABLE\r\nDESTINATION=SCANNER\r\nDESCRIPTION=Long\r\n"
                        "VERSION=1\r\n\r\n[FILE]\r\n\tNAME=short.bin\r\nTYPE=GAMMA\r\nDESTINATION=NEXIL\r\n"
                        "DESCRIPTION=\"Short one\"\r\nVERSION=2\r\n[FILE]\r\nNAME=tiny.bin\r\nTYPE=ECDO\r\n"
                        "DESTINATION=NONE\r\nDESCRIPTION=Tiny\r\nVERSION=3\r\n");
  return script;
}

TEST(CPackage, ScriptPackedAndReadBack) {
  struct Case {
    const char* szModel;
    bool blModelData;
  };
  // Each model string is paired with whether its files carry model bytes. 0, 250, 700 and 1850 do,
  // while 199, 599 and 1900 get sixteen zero bytes instead.
  const Case acase[] = {{"0", true},     {"199", false}, {"250", true},  {"599", false},
                        {"700", true},   {"1850", true}, {"1900", false}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szModel);
    // Each case gets its own directory, so the files and packages of one model never mix with
    // another's.
    std::string dir = RootPath(std::string("m") + c.szModel);
    CPackage cpackage;
    ASSERT_EQ(cpackage.OpenFile(MakeScript(dir, c.szModel).c_str()), PG_SUCCESS) << Message(cpackage);
    ASSERT_EQ(cpackage.Pack(), PG_SUCCESS) << Message(cpackage);
    // Expected model bytes of long.bin as hex: file bytes 70 to 85, which are 0x46 to 0x55 for
    // Data(100, 0), or all zeros when the model carries none. A position past the file's end would
    // also read zero.
    std::string model = [&](size_t a_sizet, uint8_t a_u8Seed) {
      std::string bytes = Data(a_sizet, a_u8Seed), hex;
      for (size_t i = 70; i < 86; ++i) {
        char sz[3];
        std::snprintf(sz, sizeof sz, "%02x", i < a_sizet && c.blModelData ? static_cast<uint8_t>(bytes[i]) : 0);
        hex += sz;
      }
      return hex;
    }(100, 0);
    // An independent Python reader parses the package, so the byte layout is checked and not only
    // CPackage's own view of it. The colour table type gives the .qvpgct extension.
    auto lines = testsupport::Lines(formatstest::RunHelper("pmxpg.py", {dir + "/tables.qvpgct"}));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "version=1");
    EXPECT_EQ(lines[1], std::string("package model=") + c.szModel + " type=1 description=Colour tables version=1.2 zero=True");
    // The first file starts at 33793: one version byte plus 128 slots of 264 bytes, one for the
    // package header and 127 for file headers. Each next offset adds the previous size: 33793 +
    // 100 = 33893, + 80 = 33973, + 50 = 34023, the total on the last line.
    EXPECT_EQ(lines[2], "file 1 name=long.bin type=1 destination=3 offset=33793 size=100 description=Long version=1 model=" +
                            model + " zero=True");
    // short.bin is Data(80, 1), so file bytes 70 to 79 are 71 to 80 (0x47 to 0x50). The last six
    // of the sixteen model positions lie past its end and are zero.
    std::string shortModel = c.blModelData ? "4748494a4b4c4d4e4f50000000000000" : std::string(32, '0');
    EXPECT_EQ(lines[3], "file 2 name=short.bin type=8 destination=1 offset=33893 size=80 description=Short one "
                        "version=2 model=" + shortModel + " zero=True");
    // tiny.bin is 50 bytes long, so every model position from 70 to 85 lies past its end and reads
    // zero whatever the model.
    EXPECT_EQ(lines[4], "file 3 name=tiny.bin type=11 destination=2 offset=33973 size=50 description=Tiny version=3 model=" +
                            std::string(32, '0') + " zero=True");
    EXPECT_EQ(lines[5], "size=34023");
  }
  // The package from a fresh directory: checked, unpacked, fields handed out.
  std::filesystem::create_directories(RootPath("fresh"));
  // Copying into a directory without the source files shows that Unpack writes the files itself
  // rather than finding them already there.
  std::filesystem::copy_file(RootPath("m250/tables.qvpgct"), RootPath("fresh/tables.qvpgct"));
  CPackage cpackage;
  ASSERT_EQ(cpackage.OpenPackage(RootPath("fresh/tables.qvpgct").c_str()), PG_SUCCESS) << Message(cpackage);
  ASSERT_EQ(cpackage.Unpack(), PG_SUCCESS) << Message(cpackage);
  for (const char* sz : {"long.bin", "short.bin", "tiny.bin"}) {
    EXPECT_EQ(ReadFile(RootPath("fresh/") + sz), ReadFile(RootPath("m250/") + sz)) << sz;
  }
  EXPECT_EQ(Field(cpackage, PG_FIELD_PACKAGEMODEL), "250");
  EXPECT_EQ(Field(cpackage, PG_FIELD_PACKAGEDESCRIPTION), "Colour tables");
  // The type comes back as its number, not the script's word COLORTABLE. The description has lost
  // its "; of the model" comment.
  EXPECT_EQ(Field(cpackage, PG_FIELD_PACKAGETYPE), "1");
  EXPECT_EQ(Field(cpackage, PG_FIELD_PACKAGEVERSION), "1.2");
  // FileFirst selects the first file, so one FileNext lands on short.bin, file 2.
  ASSERT_EQ(cpackage.FileFirst(), PG_SUCCESS);
  ASSERT_EQ(cpackage.FileNext(), PG_SUCCESS);
  EXPECT_EQ(Field(cpackage, PG_FIELD_NAME), "short.bin");
  EXPECT_EQ(Field(cpackage, PG_FIELD_TYPE), "8");
  EXPECT_EQ(Field(cpackage, PG_FIELD_DESTINATION), "1");
  EXPECT_EQ(Field(cpackage, PG_FIELD_SIZE), "80");
  EXPECT_EQ(Field(cpackage, PG_FIELD_DESCRIPTION), "Short one");
  EXPECT_EQ(Field(cpackage, PG_FIELD_VERSION), "2");
  char acData[200] = {};
  // The buffer is larger than the file, so only the first 80 bytes, the file's size, are compared.
  ASSERT_EQ(cpackage.Get(PG_FIELD_DATA, acData, sizeof acData), PG_SUCCESS);
  EXPECT_EQ(std::string(acData, 80), Data(80, 1));
  uint8_t au8Model[16];
  ASSERT_EQ(cpackage.Get(PG_FIELD_MODELDATA, au8Model, sizeof au8Model), PG_SUCCESS);
  // Model byte 0 is file byte 70, which Data(80, 1) sets to 71.
  EXPECT_EQ(au8Model[0], 71);
  EXPECT_EQ(au8Model[9], 80);  // the file ends at byte 79
  EXPECT_EQ(au8Model[10], 0);
  // A text cut to a small buffer, always terminated.
  char szSmall[4] = {'x', 'x', 'x', 'x'};
  ASSERT_EQ(cpackage.Get(PG_FIELD_DESCRIPTION, szSmall, sizeof szSmall), PG_SUCCESS);
  // Four bytes hold three characters and the terminator, so "Short one" is cut to "Sho" and the
  // call still succeeds.
  EXPECT_STREQ(szSmall, "Sho");
  testsupport::LogCapture logcapture;
  // An unknown field number fails, and the message names the number.
  EXPECT_EQ(cpackage.Get(static_cast<EPGFIELD>(99), szSmall, sizeof szSmall), PG_FAIL);
  EXPECT_EQ(Message(cpackage), "Unrecognized field: 99");
  // A null buffer fails even with a nonzero size, and Set refuses a field of an opened package.
  EXPECT_EQ(cpackage.Get(PG_FIELD_NAME, nullptr, 10), PG_FAIL);
  EXPECT_EQ(cpackage.Set(PG_FIELD_NAME, "x"), PG_FAIL);
  // short.bin is file 2, so one more FileNext reaches tiny.bin, and the call after it has nothing
  // left.
  ASSERT_EQ(cpackage.FileNext(), PG_SUCCESS);
  EXPECT_EQ(cpackage.FileNext(), PG_FAIL);
  EXPECT_EQ(Message(cpackage), "No more Files");
  // The log line puts the method name before the same message text.
  EXPECT_TRUE(logcapture.Contains("CPackage::FileNext(): No more Files"));
}

TEST(CPackage, TestModeFolderPartsAndNames) {
  // Any other file is one firmware file packed beside itself.
  WriteFile(RootPath("fw.bin"), Data(90, 5));
  CPackage cpackage;
  // fw.bin is not a script, so OpenFile takes it as the single file of a firmware package, written
  // beside it as fw.qvpgfw.
  ASSERT_EQ(cpackage.OpenFile(RootPath("fw.bin").c_str()), PG_SUCCESS);
  ASSERT_EQ(cpackage.Pack(), PG_SUCCESS) << Message(cpackage);
  auto lines = testsupport::Lines(formatstest::RunHelper("pmxpg.py", {RootPath("fw.qvpgfw")}));
  ASSERT_EQ(lines.size(), 4u);
  // With no script to supply them, the package takes model 0, type 2 and fixed test texts.
  EXPECT_EQ(lines[1], "package model=0 type=2 description=Test file: INTERNAL USE ONLY version=Pre-release zero=True");
  // rfind from position 0 only checks that the line starts with this text, so the model bytes at
  // its end go unchecked.
  EXPECT_EQ(lines[2].rfind("file 1 name=fw.bin type=2 destination=3 offset=33793 size=90 description=Test file: "
                            "INTERNAL USE ONLY version=Pre-release model=",
                            0),
            0u);
  // A backslash path gives version, model and type; MISCELLANEOUS has no extension.
  std::string dir = RootPath("base\\2.1\\250\\CT");
  // Pack below finds the script's NAME=a.bin here, beside the script.
  WriteFile(RootPath("a.bin"), "a");
  WriteFile(dir + "\\one.script", "DESCRIPTION=From folders\n[FILE]\nNAME=a.bin\nTYPE=INFO\nDESTINATION=NONE\n"
                                   "DESCRIPTION=a\nVERSION=1\n");
  // The script sets no package VERSION, MODEL or TYPE, so they come from the backslash-separated
  // parts of its path: 2.1, 250 and CT, which yields type 1.
  ASSERT_EQ(cpackage.OpenFile((dir + "\\one.script").c_str()), PG_SUCCESS) << Message(cpackage);
  EXPECT_EQ(Field(cpackage, PG_FIELD_PACKAGEVERSION), "2.1");
  EXPECT_EQ(Field(cpackage, PG_FIELD_PACKAGEMODEL), "250");
  EXPECT_EQ(Field(cpackage, PG_FIELD_PACKAGETYPE), "1");
  ASSERT_EQ(cpackage.Pack(), PG_SUCCESS) << Message(cpackage);
  // Type 1 replaces the .script extension with .qvpgct.
  EXPECT_TRUE(FileExists(dir + "\\one.qvpgct"));
  // The upper-case .SCRIPT extension is still taken as a script.
  WriteFile(RootPath("misc.SCRIPT"), "TYPE=MISCELLANEOUS\nDESCRIPTION=m\n");
  ASSERT_EQ(cpackage.OpenFile(RootPath("misc.SCRIPT").c_str()), PG_SUCCESS) << Message(cpackage);
  ASSERT_EQ(cpackage.Pack(), PG_SUCCESS);
  // A package with no files is the 33793-byte header table alone, and MISCELLANEOUS gives it no
  // extension.
  EXPECT_EQ(ReadFile(RootPath("misc")).size(), 33793u);
  char szPath[64];
  // The trailing separator is kept and the last folder name is appended after it, giving a base
  // name for a package of that folder.
  EXPECT_EQ(CPackage::BaseNameFromDir("C:\\pkg\\tables\\", szPath, sizeof szPath), PG_SUCCESS);
  EXPECT_STREQ(szPath, "C:\\pkg\\tables\\tables");
  // A missing file: the half-written package goes.
  WriteFile(RootPath("missing.script"), "DESCRIPTION=m\n[FILE]\nNAME=gone.bin\nTYPE=INFO\nDESTINATION=NONE\n"
                                        "DESCRIPTION=a\nVERSION=1\n");
  testsupport::LogCapture logcapture;
  ASSERT_EQ(cpackage.OpenFile(RootPath("missing.script").c_str()), PG_SUCCESS);
  // gone.bin is never written, so Pack fails at that file and names the path resolved beside the
  // script.
  EXPECT_EQ(cpackage.Pack(), PG_FAIL);
  EXPECT_EQ(Message(cpackage), "Unable to open file: " + RootPath("gone.bin"));
  EXPECT_TRUE(logcapture.Contains("CPackage::Pack(): Unable to open file: "));
  // A script without TYPE is packed under a name with no extension, "missing" here, and nothing of
  // it is left after the failure.
  EXPECT_FALSE(FileExists(RootPath("missing")));
  // A script naming its own package, directly or through a link: refused,
  // never a package holding a torn copy of itself.
  std::filesystem::create_symlink("self.qvpgct", RootPath("link.bin"));
  // link.bin is a relative symbolic link to self.qvpgct, so under either name the second file is
  // the package that this COLORTABLE script writes.
  for (const char* szName : {"self.qvpgct", "link.bin"}) {
    SCOPED_TRACE(szName);
    WriteFile(RootPath("self.script"), std::string("TYPE=COLORTABLE\nDESCRIPTION=s\n[FILE]\nNAME=a.bin\nTYPE=INFO\nDESTINATION=NONE\n"
                                                   "DESCRIPTION=a\nVERSION=1\n[FILE]\nNAME=") +
                                           szName + "\nTYPE=INFO\nDESTINATION=NONE\nDESCRIPTION=b\nVERSION=1\n");
    ASSERT_EQ(cpackage.OpenFile(RootPath("self.script").c_str()), PG_SUCCESS) << Message(cpackage);
    EXPECT_EQ(cpackage.Pack(), PG_FAIL);
    // The message quotes the name as the script gives it, resolved beside the script, not the
    // link's target.
    EXPECT_EQ(Message(cpackage), "Unable to pack the package into itself: " + RootPath(szName));
    EXPECT_FALSE(FileExists(RootPath("self.qvpgct")));
  }
  // OpenFile rejects a null path and logs it with the method name.
  EXPECT_EQ(cpackage.OpenFile(nullptr), PG_FAIL);
  EXPECT_TRUE(logcapture.Contains("CPackage::OpenFile(): Invalid Parameter"));
}

TEST(CPackage, ScriptMessages) {
  testsupport::LogCapture logcapture;
  // One complete file section of six lines, which the cases below repeat or cut.
  const std::string file = "[FILE]\nNAME=a.bin\nTYPE=INFO\nDESTINATION=NONE\nDESCRIPTION=a\nVERSION=1\n";
  std::string many = "DESCRIPTION=d\n";
  for (int i = 0; i < 128; ++i) many += file;
  struct Case {
    const char* szName;
    std::string strScript, strMessage;
  };
  // Each script must fail OpenScript with exactly this message. Lines count from 1, and the quoted
  // line has lost its comment and surrounding spaces.
  const Case acase[] = {
      {"no package description", "[PACKAGE]\nMODEL=5\nTYPE=FIRMWARE\n", "Missing 3: TYPE=FIRMWARE"},
      {"empty script", "", "Missing 0: "},
      {"file without VERSION", "DESCRIPTION=d\n[FILE]\nNAME=a\nTYPE=INFO\nDESTINATION=NONE\nDESCRIPTION=x\n",
       "Missing VERSION for file 1"},
      {"no final line end", "DESCRIPTION=d\n[FILE]\nNAME=a", "Missing DESTINATION for file 1"},
      {"fields checked in order", "DESCRIPTION=d\n[FILE]\nVERSION=1\n", "Missing NAME for file 1"},
      {"GAMMA as package type", "DESCRIPTION=d\nTYPE=GAMMA\n", "Invalid value on line 2: TYPE=GAMMA"},
      {"unknown type", "DESCRIPTION=d\n[FILE]\nTYPE=Gamma\n", "Unrecognized value on line 3: TYPE=Gamma"},
      {"unknown destination", "[FILE]\n\n\nDESTINATION=PRINTER ; comment\n",
       "Unrecognized value on line 4: DESTINATION=PRINTER"},
      {"unknown key", "DESCRIPTION=d\nCOLOR=red\n", "Unrecognized field on line 2: COLOR=red"},
      {"NAME in the package", "NAME=a.bin\n", "Invalid field on line 1: NAME=a.bin"},
      {"MODEL in a file", "[FILE]\nMODEL=3\n", "Invalid field on line 2: MODEL=3"},
      {"other section", "\n[SECTION]\n", "Unexpected '[' on line 2: [SECTION]"},
      {"line without =", "DESCRIPTION=d\n   JUNK   \n", "Unexpected line 2: JUNK"},
      {"CR-only line ends", "DESCRIPTION=d\r[FILE]\rTYPE=X\r", "Unrecognized value on line 1: TYPE=X"},
      {"CR LF line ends", "DESCRIPTION=d\r\n[FILE]\r\nTYPE=X\r\n", "Unrecognized value on line 3: TYPE=X"},
      {"climbing name", "[FILE]\nNAME=../x\n", "Invalid value on line 2: NAME=../x"},
      {"name of 64 characters", "[FILE]\nNAME=" + std::string(64, 'n') + "\n",
       "Invalid value on line 2: NAME=" + std::string(64, 'n')},
      {"128 file sections", many, "Too many files on line 764: [FILE]"},
      {"package section again", "DESCRIPTION=d\n[FILE]\nNAME=a.bin\n[PACKAGE]\nVERSION=2\n",
       "Missing DESTINATION for file 1"},
  };
  // A missing package DESCRIPTION is reported with a line count and the last line: 3 and
  // TYPE=FIRMWARE, or 0 and nothing for an empty script. GAMMA is a known word but invalid as a
  // package type, while Gamma in another case is not recognized at all.
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szName);
    WriteFile(RootPath("bad.script"), c.strScript);
    CPackage cpackage;
    // The last line counts without a line end: NAME=a is taken, so DESTINATION is reported
    // missing. A file left unfinished before a return to [PACKAGE] is still reported as file 1.
    EXPECT_EQ(cpackage.OpenScript(RootPath("bad.script").c_str()), PG_FAIL);
    EXPECT_EQ(Message(cpackage), c.strMessage);
    EXPECT_TRUE(logcapture.Contains("CPackage::ParseScriptData(): " + c.strMessage));
    char szField[8];
    // After a failed parse nothing of the script is kept, so even the description that was read is
    // gone.
    EXPECT_EQ(cpackage.Get(PG_FIELD_PACKAGEDESCRIPTION, szField, sizeof szField), PG_FAIL);  // forgotten
  }
  // The same section without its final newline: the last VERSION line still counts.
  WriteFile(RootPath("good.script"), "DESCRIPTION=d\n" + file.substr(0, file.size() - 1));
  CPackage cpackage;
  EXPECT_EQ(cpackage.OpenScript(RootPath("good.script").c_str()), PG_SUCCESS) << Message(cpackage);
  // Back in the package section between files: the next "[FILE]" is file 2,
  // and the package packed is one that opens.
  WriteFile(RootPath("a.bin"), "alpha");
  // Both sections name a.bin, with a [PACKAGE] section between them. With no TYPE, the package is
  // written as "twice" with no extension.
  WriteFile(RootPath("twice.script"), "DESCRIPTION=d\n" + file + "[PACKAGE]\nVERSION=2\n" + file);
  ASSERT_EQ(cpackage.OpenScript(RootPath("twice.script").c_str()), PG_SUCCESS) << Message(cpackage);
  ASSERT_EQ(cpackage.Pack(), PG_SUCCESS) << Message(cpackage);
  ASSERT_EQ(cpackage.OpenPackage(RootPath("twice").c_str()), PG_SUCCESS) << Message(cpackage);
  // The VERSION given in the second package section is the one stored.
  EXPECT_EQ(Field(cpackage, PG_FIELD_PACKAGEVERSION), "2");
  // After OpenPackage file 1 is current, so one FileNext reaches file 2 and a second finds none:
  // both sections were packed.
  ASSERT_EQ(cpackage.FileNext(), PG_SUCCESS);
  EXPECT_EQ(Field(cpackage, PG_FIELD_NAME), "a.bin");
  EXPECT_EQ(cpackage.FileNext(), PG_FAIL);
}

TEST(CPackage, PacketsOfOneDestination) {
  std::filesystem::create_directories(RootPath("p"));
  WriteFile(RootPath("p/one.bin"), Data(100, 1));
  WriteFile(RootPath("p/lib.bin"), Data(70, 2));
  WriteFile(RootPath("p/three.bin"), Data(300, 3));
  WriteFile(RootPath("p/empty.bin"), "");
  // Builds a FIRMWARE file section with the given name and destination.
  auto section = [](const char* a_szName, const char* a_szDestination) {
    return std::string("[FILE]\nNAME=") + a_szName + "\nTYPE=FIRMWARE\nDESTINATION=" + a_szDestination +
           "\nDESCRIPTION=x\nVERSION=1\n";
  };
  // SCANNER gets one.bin and three.bin, 400 bytes in all, with lib.bin for NEXIL between them and
  // an empty file for NONE.
  WriteFile(RootPath("p/fw.script"), "TYPE=FIRMWARE\nDESCRIPTION=fw\n" + section("one.bin", "SCANNER") +
                                         section("lib.bin", "NEXIL") + section("three.bin", "SCANNER") +
                                         section("empty.bin", "NONE"));
  CPackage cpackage;
  ASSERT_EQ(cpackage.OpenScript(RootPath("p/fw.script").c_str()), PG_SUCCESS) << Message(cpackage);
  ASSERT_EQ(cpackage.Pack(), PG_SUCCESS) << Message(cpackage);
  ASSERT_EQ(cpackage.OpenPackage(RootPath("p/fw.qvpgfw").c_str()), PG_SUCCESS) << Message(cpackage);
  char acBuffer[200];
  struct Step {
    size_t sizetRead;
    int iPercent;
    bool blEndOfFile;
  };
  std::vector<Step> steps;
  std::string got;
  // Packets never cross a file. With a 200-byte buffer the pass returns 100 bytes (all of one.bin,
  // end of file), then 200 of three.bin, then its last 100. Percent is bytes so far out of 400:
  // 25, 75, 100.
  for (int i = 0; i < 4; ++i) {
    size_t sizetRead = 0;
    int iPercent = -1;
    bool blEndOfFile = false;
    ASSERT_EQ(cpackage.GetPacket(acBuffer, sizeof acBuffer, &sizetRead, &iPercent, &blEndOfFile, PG_DESTINATION_SCANNER),
              PG_SUCCESS);
    steps.push_back({sizetRead, iPercent, blEndOfFile});
    got.append(acBuffer, sizetRead);
    // After one pass only the SCANNER files have been delivered, in order, and lib.bin was
    // skipped.
    if (i == 2) { EXPECT_EQ(got, Data(100, 1) + Data(300, 3)); }
  }
  // The fourth call starts a new pass.
  std::vector<std::vector<long>> actual;
  for (const auto& step : steps) actual.push_back({static_cast<long>(step.sizetRead), step.iPercent, step.blEndOfFile});
  // The fourth step repeats the first: after 100 the next call starts with one.bin again.
  EXPECT_EQ(actual, (std::vector<std::vector<long>>{{100, 25, 1}, {200, 75, 0}, {100, 100, 1}, {100, 25, 1}}));
  // Size 0 ends the pass: the next call starts again from the first file.
  size_t sizetRead = 0;
  int iPercent = 0;
  bool blEndOfFile = false;
  ASSERT_EQ(cpackage.GetPacket(acBuffer, 0, &sizetRead, &iPercent, &blEndOfFile, PG_DESTINATION_SCANNER), PG_SUCCESS);
  // 50 of 400 bytes is 12.5 percent, reported as 12, so the percentage is rounded down.
  ASSERT_EQ(cpackage.GetPacket(acBuffer, 50, &sizetRead, &iPercent, &blEndOfFile, PG_DESTINATION_SCANNER), PG_SUCCESS);
  EXPECT_EQ(std::string(acBuffer, sizetRead), Data(50, 1));
  EXPECT_EQ(iPercent, 12);
  // A destination whose files are all empty is complete at once.
  ASSERT_EQ(cpackage.GetPacket(acBuffer, 0, &sizetRead, &iPercent, &blEndOfFile, PG_DESTINATION_SCANNER), PG_SUCCESS);
  // NONE holds only empty.bin, so no bytes come back and progress is already 100.
  ASSERT_EQ(cpackage.GetPacket(acBuffer, 50, &sizetRead, &iPercent, &blEndOfFile, PG_DESTINATION_NONE), PG_SUCCESS);
  EXPECT_EQ(sizetRead, 0u);
  EXPECT_EQ(iPercent, 100);
  testsupport::LogCapture logcapture;
  // A null read-size pointer fails the call with a message.
  EXPECT_EQ(cpackage.GetPacket(acBuffer, 50, nullptr, &iPercent, &blEndOfFile, PG_DESTINATION_NEXIL), PG_FAIL);
  EXPECT_EQ(Message(cpackage), "Invalid parameters");
}

// A package cut after it was opened: a pass that runs into the missing data
// fails with its message, never reports the destination complete, and the
// next call starts a new pass.
TEST(CPackage, PacketsOfAPackageCutShortFail) {
  testsupport::LogCapture logcapture;
  std::filesystem::create_directories(RootPath("p"));
  WriteFile(RootPath("p/one.bin"), Data(100, 1));
  WriteFile(RootPath("p/two.bin"), Data(300, 2));
  // Two SCANNER files of 100 and 300 bytes, so the data runs from 33793 to 34193.
  WriteFile(RootPath("p/fw.script"), "TYPE=FIRMWARE\nDESCRIPTION=fw\n"
                                     "[FILE]\nNAME=one.bin\nTYPE=FIRMWARE\nDESTINATION=SCANNER\nDESCRIPTION=x\nVERSION=1\n"
                                     "[FILE]\nNAME=two.bin\nTYPE=FIRMWARE\nDESTINATION=SCANNER\nDESCRIPTION=x\nVERSION=1\n");
  CPackage cpackage;
  ASSERT_EQ(cpackage.OpenScript(RootPath("p/fw.script").c_str()), PG_SUCCESS) << Message(cpackage);
  ASSERT_EQ(cpackage.Pack(), PG_SUCCESS) << Message(cpackage);
  const std::string package = RootPath("p/fw.qvpgfw");
  ASSERT_EQ(cpackage.OpenPackage(package.c_str()), PG_SUCCESS) << Message(cpackage);
  // Cut after the open, so the open's checks have passed. Only 150 of two.bin's 300 bytes remain.
  std::filesystem::resize_file(package, std::filesystem::file_size(package) - 150);
  char acBuffer[200];
  size_t sizetRead = 0;
  int iPercent = -1;
  bool blEndOfFile = false;
  ASSERT_EQ(cpackage.GetPacket(acBuffer, sizeof acBuffer, &sizetRead, &iPercent, &blEndOfFile, PG_DESTINATION_SCANNER),
            PG_SUCCESS);
  // The first packet is all of one.bin, which lies before the cut: 100 of 400 bytes.
  EXPECT_EQ(iPercent, 25);
  // Reset, so the check below sees only what the failing call leaves.
  iPercent = -1;
  // This packet asks for 200 bytes of two.bin, but only 150 remain, so the read fails.
  EXPECT_EQ(cpackage.GetPacket(acBuffer, sizeof acBuffer, &sizetRead, &iPercent, &blEndOfFile, PG_DESTINATION_SCANNER),
            PG_FAIL);
  EXPECT_NE(iPercent, 100);
  EXPECT_EQ(Message(cpackage), "Unable to read file: " + package);
  EXPECT_TRUE(logcapture.Contains("CPackage::GetPacket(): Unable to read file: " + package));
  // The failure ended the pass, so this call restarts at one.bin.
  ASSERT_EQ(cpackage.GetPacket(acBuffer, 50, &sizetRead, &iPercent, &blEndOfFile, PG_DESTINATION_SCANNER), PG_SUCCESS);
  EXPECT_EQ(std::string(acBuffer, sizetRead), Data(50, 1));
}

TEST(CPackage, DamagedPackagesRefused) {
  testsupport::LogCapture logcapture;
  std::string dir = RootPath("d");
  CPackage cpackage;
  ASSERT_EQ(cpackage.OpenFile(MakeScript(dir, "0").c_str()), PG_SUCCESS);
  ASSERT_EQ(cpackage.Pack(), PG_SUCCESS);
  // The intact package, which each case below copies and damages once.
  std::string good = ReadFile(dir + "/tables.qvpgct");
  // Byte 0 is the format version and the package header follows at 1. File header k starts at 1 +
  // 264 × k, so file 1 is at 265 and file 2 at 529. The cases put the description at 12 within the
  // package header, and a file's name at 0, offset at 72 and size at 80 within its header.
  const size_t sizetFile1 = 1 + 264, sizetFile2 = 1 + 2 * 264;
  struct Case {
    const char* szName;
    size_t sizetAt;         // where the bytes go; SIZE_MAX: cut one byte
    std::string strBytes;
    const char* szMessage;  // its start
  };
  // An empty byte string with a position cuts the package to that length. 20000 is short of the
  // 33793-byte header table, which fails as a read error rather than as corruption.
  const Case acase[] = {
      {"one byte short", SIZE_MAX, "", "Corrupt package (data missing): "},
      {"one byte more", good.size(), "x", "Corrupt package (data missing): "},
      {"version 2", 0, "\x02", "Unsupported package version 2: "},
      {"climbing name", sizetFile2, std::string("../x\0", 5), "Corrupt package (header 2): "},
      {"name without end", sizetFile1, std::string(64, 'n'), "Corrupt package (header 1): "},
      {"description without end", 1 + 12, std::string(64, 'd'), "Corrupt package (header text): "},
      {"offset not contiguous", sizetFile2 + 72, std::string("\x22\x84\0\0", 4), "Corrupt package (data missing): "},
      {"size past the end", sizetFile2 + 80, std::string("\xff\xff\xff\x7f", 4), "Corrupt package (data missing): "},
      {"too short for the table", 20000, "", "Unable to read file: "},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szName);
    std::string bad = good;
    if (c.sizetAt == SIZE_MAX) {
      bad.pop_back();
    } else if (c.strBytes.empty()) {
      bad.resize(c.sizetAt);
    } else {
      // Replacing at good.size() appends, which gives the "one byte more" case.
      bad.replace(c.sizetAt, c.strBytes.size(), c.strBytes);
    }
    WriteFile(RootPath("bad.qvpgct"), bad);
    // OpenPackage checks the whole layout: a byte too many or too few, the version, unterminated
    // or climbing names and texts, an offset out of sequence and a size past the end all fail
    // here.
    EXPECT_EQ(cpackage.OpenPackage(RootPath("bad.qvpgct").c_str()), PG_FAIL);
    // The message starts with the case's text and ends with the package path.
    EXPECT_EQ(Message(cpackage), c.szMessage + RootPath("bad.qvpgct"));
    EXPECT_TRUE(logcapture.Contains(std::string("CPackage::OpenPackage(): ") + c.szMessage));
    // After a failed open, Unpack refuses too, and no file x appears.
    EXPECT_EQ(cpackage.Unpack(), PG_FAIL);
    EXPECT_FALSE(FileExists(RootPath("x")));
  }
  // A file named as the package itself: Unpack writes nothing, and the
  // package stays whole.
  std::string self = good;
  // "bad.qvpgct" with its terminator is 11 bytes, one more than "short.bin" with its terminator,
  // so file 2 now names the package itself.
  self.replace(sizetFile2, 11, std::string("bad.qvpgct\0", 11));
  WriteFile(RootPath("bad.qvpgct"), self);
  // That name is valid on its own, so the package opens. Only Unpack, which writes beside the
  // package, would overwrite it.
  ASSERT_EQ(cpackage.OpenPackage(RootPath("bad.qvpgct").c_str()), PG_SUCCESS) << Message(cpackage);
  // Unpack refuses before writing anything: long.bin, file 1, is not written either, and the
  // package bytes stay unchanged.
  EXPECT_EQ(cpackage.Unpack(), PG_FAIL);
  EXPECT_EQ(Message(cpackage), "Unable to open file: " + RootPath("bad.qvpgct"));
  EXPECT_TRUE(logcapture.Contains("CPackage::Unpack(): Unable to open file: " + RootPath("bad.qvpgct")));
  EXPECT_EQ(ReadFile(RootPath("bad.qvpgct")), self);
  EXPECT_FALSE(FileExists(RootPath("long.bin")));
}

}  // namespace
