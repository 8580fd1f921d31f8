// Package archives: a tree packed and unpacked (skipped names, images,
// access and times, directories included), the dump beside an independent
// rendering, the append modes, files in use, cancels, and damaged archives
// that are refused before anything is deleted or written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

#include "../log_capture.h"
#include "../os_cosfile_testutil.h"
#include "formats_testutil.h"
#include "os_coscfg.h"

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::RootPath;
using testsupport::WriteFile;

namespace {

constexpr time_t s_timetFile = 1614834367;       // 2021-03-04 05:06:07 UTC
constexpr time_t s_timetDirectory = 1262304000;  // 2010-01-01 00:00:00 UTC

// Sets the access time an hour before the modification time, so a restore that mixes the two up
// would fail the checks. AT_SYMLINK_NOFOLLOW changes a link itself rather than its target.
// Failures are ignored. For example, s_timetFile gives an access time of s_timetFile - 3600.
void SetTimes(const std::string& a_path, time_t a_timet) {
  struct timespec at[2] = {{a_timet - 3600, 0}, {a_timet, 0}};
  utimensat(AT_FDCWD, a_path.c_str(), at, AT_SYMLINK_NOFOLLOW);
}

// If stat fails, the zero-initialised struct makes this return 0, which never equals either
// expected time.
time_t ModifiedOf(const std::string& a_path) {
  struct stat st {};
  stat(a_path.c_str(), &st);
  return st.st_mtime;
}

std::vector<std::string> Listing(const std::string& a_archive) {
  return testsupport::Lines(formatstest::RunHelper("pmxpkg.py", {"list", a_archive}));
}

// These are globals shared by every case, so SetUp resets them before each test.
int s_iProgressCalls = 0;
int s_iCancelAt = 0;
// Counts each progress call and returns a status other than success on call number s_iCancelAt.
// The counter starts at 1 after its first increment, so s_iCancelAt = 0 never cancels.
EOSSTS Progress(OsFilePackageProgress*) { return ++s_iProgressCalls == s_iCancelAt ? static_cast<EOSSTS>(7) : OS_STS_SUCCESS; }

class Package : public testing::Test {
 protected:
  // The log directory set here is where the dump (ospackagedump.txt), the copy (copy.tmp) and the
  // proxy (package.proxy) that the tests look for are written.
  void SetUp() override {
    OsCfgVersion osCfgVersion{"01", "00", "00", "00", "01", "01", "2024"};
    m_poscfg = std::make_unique<COsCfg>("driver", OS_CFGENTITY_UTILITY, nullptr, &osCfgVersion, false, nullptr);
    std::filesystem::create_directories(RootPath("logs"));
    m_logdirectory = RootPath("logs");
    m_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, m_logdirectory.c_str());
    // A short retry pause keeps the refused tries on a held archive quick. The held-archive test
    // raises it when it needs time to react between tries.
    COsFile::PackageSetRetryPause(10);
    s_iProgressCalls = 0;
    s_iCancelAt = 0;
  }
  // Drops the configuration before the fixture goes, so nothing logs into a directory the next
  // test rebuilds.
  void TearDown() override { m_poscfg.reset(); }

  // The tree of every case: nested directories, files to skip, images, a
  // read-only file, an empty one, and a link out of the tree.
  void MakeTree() {
    // "name=text" writes a file, a trailing "/" makes a directory and a bare name makes an empty
    // file. The three Thumbs spellings check that skipping ignores case. b.log is large at 200000
    // characters.
    filetest::MakeTree(RootPath("src"),
                       {"a.txt=alpha text", "empty.txt", "Thumbs.db=t", "THUMBS.DB=t", "thumbs.Db=t", "skip.nolog=n",
                        "photo.jpg=jpeg", "scan.TIF=tiff", "readonly.txt=ro", "sub/", "sub/inner/",
                        "sub/inner/b.log=" + formatstest::LogText(200000, 4), "sub/c.xml=<a/>", "nexil/",
                        "nexil/tmp/", "nexil/tmp/x.bin=x", "nexil/keep.bin=k"});
    std::filesystem::create_directories(RootPath("outside"));
    WriteFile(RootPath("outside/secret.txt"), "secret");
    // A directory link pointing out of the tree; the round trip expects it neither packed nor
    // followed.
    symlink(RootPath("outside").c_str(), RootPath("src/link").c_str());
    chmod(RootPath("src/readonly.txt").c_str(), 0444);
    for (const char* sz : {"a.txt", "empty.txt", "readonly.txt", "sub/inner/b.log", "sub/c.xml", "nexil/keep.bin"}) {
      SetTimes(RootPath("src/") + sz, s_timetFile);
    }
    // The empty name stands for src itself, so the root gets the directory time too.
    for (const char* sz : {"sub/inner", "sub", "nexil/tmp", "nexil", ""}) SetTimes(RootPath("src/") + sz, s_timetDirectory);
  }

  std::unique_ptr<COsCfg> m_poscfg;
  std::string m_logdirectory;
};

// Packs without images, unpacks, then checks contents, access, times, the dump and the listing's
// shape.
TEST_F(Package, TreeRoundTripWithDump) {
  MakeTree();
  std::string archive = RootPath("logs.pkg");
  ASSERT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), false, OS_FILEPACKAGE_CREATE, true,
                             OS_FILECOMPRESSION_AUTOMATIC, nullptr),
            OS_STS_SUCCESS);
  // The archive's root entry is "src", so the tree lands at out/src.
  ASSERT_EQ(COsFile::Unpackage(RootPath("out").c_str(), archive.c_str(), false, nullptr, true), OS_STS_SUCCESS);
  int iStatus = -1;
  // diff -r prints only differences. Each line is an "Only in" entry for a name that was not
  // packed. Sorting both sides makes the comparison independent of order.
  std::vector<std::string> diff =
      testsupport::Lines(testsupport::RunProgram({"diff", "-r", RootPath("src"), RootPath("out/src")}, &iStatus));
  std::sort(diff.begin(), diff.end());
  std::string only = "Only in " + RootPath("src");
  // Only skipped names may differ: every Thumbs spelling, the link, both images, skip.nolog and
  // the file under nexil/tmp. The tmp directory itself comes back, but empty.
  std::vector<std::string> skipped{only + ": THUMBS.DB", only + ": Thumbs.db", only + ": link",
                                            only + ": photo.jpg", only + ": scan.TIF", only + ": skip.nolog",
                                            only + ": thumbs.Db", only + "/nexil/tmp: x.bin"};
  std::sort(skipped.begin(), skipped.end());
  EXPECT_EQ(diff, skipped);
  EXPECT_FALSE(FileExists(RootPath("out/src/link/secret.txt")));
  // The read-only file comes back with no write bit, while an ordinary file keeps its owner write
  // bit.
  EXPECT_EQ(filetest::ModeOf(RootPath("out/src/readonly.txt")) & 0222, 0u);
  EXPECT_NE(filetest::ModeOf(RootPath("out/src/a.txt")) & 0200, 0u);
  for (const char* sz : {"a.txt", "empty.txt", "readonly.txt", "sub/inner/b.log"}) {
    EXPECT_EQ(ModifiedOf(RootPath("out/src/") + sz), s_timetFile) << sz;
  }
  // These directory times can only match if the unpacker sets them after writing each directory's
  // contents, because creating a file updates its directory's modification time.
  for (const char* sz : {"sub/inner", "sub", "nexil", ""}) {
    EXPECT_EQ(ModifiedOf(RootPath("out/src/") + sz), s_timetDirectory) << sz;
  }
  // The dump, byte for byte as an independent reader renders the archive.
  EXPECT_EQ(ReadFile(m_logdirectory + "/ospackagedump.txt"),
            formatstest::RunHelper("pmxpkg.py", {"dump", archive, archive}));
  // Every directory opens and closes; the root last.
  std::vector<std::string> listing = Listing(archive);
  // Entry 0 is the total. The root opens first and closes last, and each nested directory appears
  // once when opened and once when closed.
  EXPECT_EQ(listing[1], "dir 0 3 src");
  EXPECT_EQ(listing.back(), "dir 0 3 src");
  EXPECT_EQ(std::count(listing.begin(), listing.end(), "dir 0 3 src/sub/inner"), 2);
  // With images, they come along.
  ASSERT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), true, OS_FILEPACKAGE_CREATE, true,
                             OS_FILECOMPRESSION_AUTOMATIC, nullptr),
            OS_STS_SUCCESS);
  // The third argument now true brings the images along.
  ASSERT_EQ(COsFile::Unpackage(RootPath("out2").c_str(), archive.c_str(), false, nullptr, false), OS_STS_SUCCESS);
  EXPECT_EQ(ReadFile(RootPath("out2/src/photo.jpg")), "jpeg");
  EXPECT_EQ(ReadFile(RootPath("out2/src/scan.TIF")), "tiff");
}

// A read-only directory is restored read-only after its contents: an
// ordinary user unpacks its files into it first.
TEST_F(Package, ReadOnlyDirectoriesTakeTheirFilesFirst) {
  // Both directories are made read-only. A non-root unpacker can only create files in them if
  // their access is restored after their contents.
  filetest::MakeTree(RootPath("src"), {"ro/", "ro/f.txt=inside", "ro/deeper/", "ro/deeper/g.txt=deep"});
  chmod(RootPath("src/ro/deeper").c_str(), 0555);
  chmod(RootPath("src/ro").c_str(), 0555);
  std::string archive = RootPath("ro.pkg");
  ASSERT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), false, OS_FILEPACKAGE_CREATE, true,
                             OS_FILECOMPRESSION_AUTOMATIC, nullptr),
            OS_STS_SUCCESS);
  // The archive is made readable by the child that unpacks as another user.
  chmod(archive.c_str(), 0644);
  std::filesystem::create_directories(RootPath("dest"));
  // dest belongs to uid 65534 so that an ordinary user can create out inside it. This needs the
  // test to run with the right to chown.
  ASSERT_EQ(chown(RootPath("dest").c_str(), 65534, 65534), 0);
  std::string out = RootPath("dest/out");
  std::vector<long> result = filetest::RunInChild(
      [&] { return std::vector<long>{COsFile::Unpackage(out.c_str(), archive.c_str(), false, nullptr, false)}; },
      true);
  ASSERT_EQ(result, std::vector<long>{OS_STS_SUCCESS});
  EXPECT_EQ(ReadFile(out + "/src/ro/f.txt"), "inside");
  EXPECT_EQ(ReadFile(out + "/src/ro/deeper/g.txt"), "deep");
  // The owner write bit is gone from both directories even though files were written into them, so
  // access was applied after the contents.
  EXPECT_EQ(filetest::ModeOf(out + "/src/ro") & 0200, 0u);
  EXPECT_EQ(filetest::ModeOf(out + "/src/ro/deeper") & 0200, 0u);
}

// Covers each package mode, the running total, where appended trees land, and packing by pattern.
TEST_F(Package, ModesPlaceEntries) {
  filetest::MakeTree(RootPath("src"), {"a.txt=alpha", "d/", "d/b.txt=beta"});
  filetest::MakeTree(RootPath("more"), {"m.txt=more"});
  std::string archive = RootPath("modes.pkg");
  auto pack = [&](const char* a_szSource, EOSFILEPACKAGE a_eosfilepackage) {
    return COsFile::Package(archive.c_str(), RootPath(a_szSource).c_str(), false, a_eosfilepackage, true,
                            OS_FILECOMPRESSION_AUTOMATIC, nullptr);
  };
  // Mode 2 twice: the total is the sum of both passes; a missing archive is made.
  ASSERT_EQ(pack("src", OS_FILEPACKAGE_APPEND), OS_STS_SUCCESS);
  // total is the sum of data bytes: "alpha" is 5 and "beta" is 4, giving 9. A second append adds
  // another 9, giving 18.
  EXPECT_EQ(Listing(archive)[0], "total=9");
  ASSERT_EQ(pack("src", OS_FILEPACKAGE_APPEND), OS_STS_SUCCESS);
  EXPECT_EQ(Listing(archive)[0], "total=18");
  // Mode 1 replaces the archive.
  ASSERT_EQ(pack("src", OS_FILEPACKAGE_CREATE), OS_STS_SUCCESS);
  // Create replaces the archive, so the total is back to 9 and only one pass of entries remains.
  EXPECT_EQ(Listing(archive), (std::vector<std::string>{"total=9", "dir 0 3 src", "file 77 3 src/a.txt",
                                                        "dir 0 3 src/d", "file 76 3 src/d/b.txt", "dir 0 3 src/d",
                                                        "dir 0 3 src"}));
  struct Case {
    EOSFILEPACKAGE eosfilepackage;
    const char* szFile;
  };
  // Each mode places the appended "more" tree under a different name next to the archive's "src"
  // root, as the expected listing lines show.
  const Case acase[] = {{OS_FILEPACKAGE_EXTRA, "file 76 3 src/extra/more/m.txt"},
                        {OS_FILEPACKAGE_LOCALLOW, "file 76 3 src_locallow/more/m.txt"},
                        {OS_FILEPACKAGE_NORMAL, "file 76 3 src_normal/more/m.txt"}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szFile);
    ASSERT_EQ(pack("more", c.eosfilepackage), OS_STS_SUCCESS);
    auto listing = Listing(archive);
    EXPECT_NE(std::find(listing.begin(), listing.end(), c.szFile), listing.end());
  }
  // One unpack restores all three appended trees at the places the listing named.
  ASSERT_EQ(COsFile::Unpackage(RootPath("out").c_str(), archive.c_str(), false, nullptr, false), OS_STS_SUCCESS);
  for (const char* sz : {"src/extra/more/m.txt", "src_locallow/more/m.txt", "src_normal/more/m.txt"}) {
    EXPECT_EQ(ReadFile(RootPath("out/") + sz), "more") << sz;
  }
  // A file or a pattern lists below ".".
  ASSERT_EQ(COsFile::Package(archive.c_str(), RootPath("src/*.txt").c_str(), false, OS_FILEPACKAGE_CREATE, true,
                             OS_FILECOMPRESSION_RUNLENGTH, nullptr),
            OS_STS_SUCCESS);
  // A pattern source has no root directory, so its files are listed under "./" with no dir
  // entries.
  EXPECT_EQ(Listing(archive), (std::vector<std::string>{"total=5", "file 77 3 ./a.txt"}));
  // new/dest does not exist yet, and both levels are created by the unpack.
  ASSERT_EQ(COsFile::Unpackage(RootPath("new/dest").c_str(), archive.c_str(), false, nullptr, false), OS_STS_SUCCESS);
  EXPECT_EQ(ReadFile(RootPath("new/dest/a.txt")), "alpha");
}

TEST_F(Package, FilesInUseCopiesAndProxies) {
  testsupport::LogCapture logcapture;
  filetest::MakeTree(RootPath("src"), {"held.txt=held by another process", "free.txt=free"});
  // The holder takes an exclusive flock on held.txt and waits on stdin, so the lock lasts as long
  // as the process.
  filetest::PythonProcess holder("import fcntl, sys\nf = open(sys.argv[1], 'rb')\nfcntl.flock(f, fcntl.LOCK_EX)\n"
                                 "print('held')\nsys.stdin.read()\n",
                                 {RootPath("src/held.txt")});
  // Waiting for "held" makes sure the lock is taken before packaging starts.
  ASSERT_EQ(holder.ReadLine(), "held");
  std::string archive = RootPath("inuse.pkg");
  struct Case {
    bool blCopyFails;
    const char* szHeld;
  };
  // When a copy can be made, the held file's own text is packed. When the copy fails, the packed
  // file holds an error line instead and the package still succeeds.
  const Case acase[] = {{false, "held by another process"}, {true, "Unable to package file: eossts=0x104\r\n"}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.blCopyFails);
    // A directory where the copy would go makes the copy fail.
    if (c.blCopyFails) std::filesystem::create_directories(m_logdirectory + "/copy.tmp");
    ASSERT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), false, OS_FILEPACKAGE_CREATE, true,
                               OS_FILECOMPRESSION_AUTOMATIC, nullptr),
              OS_STS_SUCCESS);
    std::string out = RootPath(c.blCopyFails ? "out2" : "out1");
    ASSERT_EQ(COsFile::Unpackage(out.c_str(), archive.c_str(), false, nullptr, false), OS_STS_SUCCESS);
    EXPECT_EQ(ReadFile(out + "/src/held.txt"), c.szHeld);
    EXPECT_EQ(ReadFile(out + "/src/free.txt"), "free");
    // Neither case may leave a proxy file in the log directory.
    EXPECT_FALSE(FileExists(m_logdirectory + "/package.proxy"));
  }
  // The log shows that the direct open of the held file was refused before the copy or proxy was
  // tried.
  EXPECT_TRUE(logcapture.Contains("Open failed...<" + RootPath("src/held.txt") + ">"));
}

// An archive held by another open file description (as a child forked by
// another thread holds one of an open of it just closed, until it execs) is
// tried again: an append waits for it to go, and one still held after the
// last try reports it in use and leaves the archive as it was.
TEST_F(Package, AnArchiveHeldForAMomentIsTriedAgain) {
  testsupport::LogCapture logcapture;
  filetest::MakeTree(RootPath("src"), {"a.txt=alpha"});
  filetest::MakeTree(RootPath("more"), {"b.txt=beta"});
  const std::string archive = RootPath("held.pkg");
  ASSERT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), false, OS_FILEPACKAGE_CREATE, true,
                             OS_FILECOMPRESSION_AUTOMATIC, nullptr),
            OS_STS_SUCCESS);
  // The archive's bytes, used to prove that a refused append changes nothing.
  const std::string before = ReadFile(archive);
  // Locks the archive and prints "held". On a line from stdin it closes the file, prints "gone"
  // and waits.
  const char* const szHolder =
      "import fcntl, sys\nf = open(sys.argv[1], 'rb')\nfcntl.flock(f, fcntl.LOCK_EX)\nprint('held')\n"
      "sys.stdin.readline()\nf.close()\nprint('gone')\nsys.stdin.read()\n";
  {
    // Held for good: every try is refused.
    filetest::PythonProcess holder(szHolder, {archive});
    ASSERT_EQ(holder.ReadLine(), "held");
    // While the lock lasts, every try fails with OS_STS_IN_USE. The holder ends with the scope,
    // which releases the archive for the next part.
    EXPECT_EQ(COsFile::Package(archive.c_str(), RootPath("more").c_str(), false, OS_FILEPACKAGE_APPEND, true,
                               OS_FILECOMPRESSION_AUTOMATIC, nullptr),
              OS_STS_IN_USE);
    EXPECT_EQ(ReadFile(archive), before);
  }
  // Let go after the first refused try.
  COsFile::PackageSetRetryPause(1000);
  filetest::PythonProcess holder(szHolder, {archive});
  ASSERT_EQ(holder.ReadLine(), "held");
  EOSSTS eossts = OS_STS_FAIL;
  std::thread thread([&] {
    eossts = COsFile::Package(archive.c_str(), RootPath("more").c_str(), false, OS_FILEPACKAGE_APPEND, true,
                              OS_FILECOMPRESSION_AUTOMATIC, nullptr);
  });
  // The refusal log names the try number, and 1 is the first retry.
  const std::string strRefused = "file in use, trying again...1 <" + archive + ">";
  // Polls up to 500 times at 10 ms each, about 5 seconds, for the refusal to be logged.
  for (int i = 0; i < 500 && !logcapture.Contains(strRefused); ++i) usleep(10000);
  EXPECT_TRUE(logcapture.Contains(strRefused));
  holder.WriteLine("go");
  // Waiting for "gone" makes sure the lock is released while the append thread is still pausing.
  EXPECT_EQ(holder.ReadLine(), "gone");
  thread.join();
  EXPECT_EQ(eossts, OS_STS_SUCCESS);
  const std::vector<std::string> listing = Listing(archive);
  // The appended tree's file shows that the retried append really wrote.
  EXPECT_TRUE(std::any_of(listing.begin(), listing.end(),
                          [](const std::string& a_line) { return a_line.find("more/b.txt") != std::string::npos; }))
      << testing::PrintToString(listing);
}

TEST_F(Package, CancelsAndFailuresKeepTheArchive) {
  testsupport::LogCapture logcapture;
  filetest::MakeTree(RootPath("src"), {"a.txt=alpha", "b.txt=" + formatstest::LogText(5000)});
  std::string archive = RootPath("keep.pkg");
  // A cancel while creating: the status comes back and the archive goes.
  s_iCancelAt = 2;
  EXPECT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), false, OS_FILEPACKAGE_CREATE, true,
                             OS_FILECOMPRESSION_AUTOMATIC, &Progress),
            7);
  // A cancelled create removes the partial archive.
  EXPECT_FALSE(FileExists(archive));
  s_iCancelAt = 0;
  // Progress runs but never cancels, so this gives a good archive to compare against.
  ASSERT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), false, OS_FILEPACKAGE_CREATE, true,
                             OS_FILECOMPRESSION_AUTOMATIC, &Progress),
            OS_STS_SUCCESS);
  std::string before = ReadFile(archive);
  // A failed append leaves the archive as it was.
  for (EOSFILEPACKAGE eosfilepackage : {OS_FILEPACKAGE_APPEND, OS_FILEPACKAGE_EXTRA, OS_FILEPACKAGE_NORMAL}) {
    // Each mode starts counting again, so the third call of each run cancels.
    s_iProgressCalls = 0;
    s_iCancelAt = 3;
    EXPECT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), false, eosfilepackage, true,
                               OS_FILECOMPRESSION_AUTOMATIC, &Progress),
              7);
    EXPECT_EQ(ReadFile(archive), before);
  }
  // An archive whose records do not end at its end is not appended to: a
  // last record promising 5 bytes of data that are not there.
  std::string strCut = before + '\x05' + std::string(303, '\0');
  WriteFile(archive, strCut);
  EXPECT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), false, OS_FILEPACKAGE_APPEND, true,
                             OS_FILECOMPRESSION_AUTOMATIC, nullptr),
            OS_STS_FAIL);
  // The refused append leaves even the damaged file byte for byte as it was.
  EXPECT_EQ(ReadFile(archive), strCut);
  EXPECT_TRUE(logcapture.Contains("Corrupt package file..." + archive + " ("));
  // Only the first 8 bytes, the tag, change, so the archive fails the tag check instead of the
  // layout check.
  WriteFile(archive, "PMXPKG02" + before.substr(8));
  EXPECT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), false, OS_FILEPACKAGE_APPEND, true,
                             OS_FILECOMPRESSION_AUTOMATIC, nullptr),
            OS_STS_FAIL);
  EXPECT_TRUE(logcapture.Contains("Not a package file...<" + archive + ">"));
  // A full disk: a device is never deleted.
  EXPECT_NE(COsFile::Package("/dev/full", RootPath("src").c_str(), false, OS_FILEPACKAGE_CREATE, true,
                             OS_FILECOMPRESSION_AUTOMATIC, nullptr),
            OS_STS_SUCCESS);
  EXPECT_TRUE(FileExists("/dev/full"));
}

// Appending to a file that is no package (another file under the name, or
// one too short for a header) fails and leaves that file as it was.
TEST_F(Package, AppendLeavesAFileThatIsNoPackage) {
  testsupport::LogCapture logcapture;
  filetest::MakeTree(RootPath("src"), {"a.txt=alpha"});
  std::string archive = RootPath("other.pkg");
  struct Case {
    const char* szName;
    std::string strBytes;
    const char* szLog;
  };
  // The cases are plain text with the wrong tag, a file shorter than the tag, and a file with the
  // right tag but fewer bytes than a full header.
  const Case acase[] = {
      {"another file", "a report someone keeps here\n", "Not a package file...<"},
      {"shorter than a header", "PMX", "Read failed...<"},
      {"header cut short", std::string("PMXPKG01\x18\0\0\0\x30\x01\0\0", 16), "Read failed...<"},
  };
  for (const auto& c : acase) {
    // Every mode that appends refuses these files the same way.
    for (EOSFILEPACKAGE eosfilepackage : {OS_FILEPACKAGE_APPEND, OS_FILEPACKAGE_EXTRA, OS_FILEPACKAGE_LOCALLOW,
                                          OS_FILEPACKAGE_NORMAL}) {
      SCOPED_TRACE(std::string(c.szName) + " mode " + std::to_string(eosfilepackage));
      WriteFile(archive, c.strBytes);
      EXPECT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), false, eosfilepackage, true,
                                 OS_FILECOMPRESSION_AUTOMATIC, nullptr),
                OS_STS_FAIL);
      EXPECT_TRUE(logcapture.Contains(c.szLog + archive + ">"));
      EXPECT_EQ(ReadFile(archive), c.strBytes);
    }
  }
}

// Names with the characters of a pattern are names like any other: each
// file is packed with its own size and data, not another one's that the
// name would match as a pattern.
TEST_F(Package, NamesLikePatternsPackTheirOwnData) {
  std::vector<std::string> entries{"x?.log=precious data", "y*.txt=more data"};
  // Adds xa.log to xz.log and ya.txt to yz.txt as empty files, which "x?.log" and "y*.txt" would
  // match as patterns.
  for (char c = 'a'; c <= 'z'; ++c) {
    entries.push_back(std::string("x") + c + ".log");
    entries.push_back(std::string("y") + c + ".txt");
  }
  filetest::MakeTree(RootPath("src"), entries);
  std::string archive = RootPath("names.pkg");
  ASSERT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), false, OS_FILEPACKAGE_CREATE, true,
                             OS_FILECOMPRESSION_AUTOMATIC, nullptr),
            OS_STS_SUCCESS);
  ASSERT_EQ(COsFile::Unpackage(RootPath("out").c_str(), archive.c_str(), false, nullptr, false), OS_STS_SUCCESS);
  EXPECT_EQ(ReadFile(RootPath("out/src/x?.log")), "precious data");
  EXPECT_EQ(ReadFile(RootPath("out/src/y*.txt")), "more data");
  // xq.log matches "x?.log" as a pattern but must stay empty, so no data was shared between names.
  EXPECT_EQ(ReadFile(RootPath("out/src/xq.log")), "");
}

TEST_F(Package, DepthIsBounded) {
  testsupport::LogCapture logcapture;
  std::string path = RootPath("deep");
  // Builds 32 nested "d" directories below deep, with bottom.txt at the very bottom.
  for (int i = 1; i <= 32; ++i) path += "/d";
  std::filesystem::create_directories(path);
  WriteFile(path + "/bottom.txt", "too deep");
  std::string archive = RootPath("deep.pkg");
  ASSERT_EQ(COsFile::Package(archive.c_str(), RootPath("deep").c_str(), false, OS_FILEPACKAGE_CREATE, true,
                             OS_FILECOMPRESSION_AUTOMATIC, nullptr),
            OS_STS_SUCCESS);
  EXPECT_TRUE(logcapture.Contains("Directory depth overflow..."));
  auto listing = Listing(archive);
  // 1 + 2 + 62 = 65 lines. The 32nd level and bottom.txt are dropped, while the archive is still
  // written and succeeds.
  EXPECT_EQ(listing.size(), 1u + 2 + 2 * 31);  // total, the root twice, 31 levels twice
}

// Each damaged archive must be refused before anything in the destination is deleted or written.
TEST_F(Package, DamagedArchivesTouchNothing) {
  testsupport::LogCapture logcapture;
  filetest::MakeTree(RootPath("src"), {"a.txt=alpha", "d/", "d/b.txt=beta"});
  std::string archive = RootPath("good.pkg");
  ASSERT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), false, OS_FILEPACKAGE_CREATE, true,
                             OS_FILECOMPRESSION_AUTOMATIC, nullptr),
            OS_STS_SUCCESS);
  std::string good = ReadFile(archive);
  // Records: "src" at 24, then "src/a.txt" with its stream, then "src/d".
  uint64_t u64Stream = 0;
  // The header is 24 bytes and each record is 304 bytes. A record begins with an 8-byte stream
  // length, followed by the name at offset 8, and its data follows the record. So the third record
  // starts after the second record and its stream.
  std::memcpy(&u64Stream, good.data() + 24 + 304, 8);
  size_t sizetSecond = 24 + 304, sizetThird = sizetSecond + 304 + u64Stream;
  struct Case {
    const char* szName;
    size_t sizetAt;
    std::string strBytes;  // written at the offset; an empty text cuts the archive there
    const char* szLog;
  };
  // Path cases overwrite a name at record offset 8 with a NUL-terminated string. "path without
  // end" writes 256 bytes with no NUL. The last cases damage a record's length, the tag, or the
  // header's size fields at offsets 8 and 12.
  const Case acase[] = {
      {"climbing path", sizetThird + 8, std::string("../x\0", 5), "Path outside the destination...<../x>"},
      {"climbing inside", sizetSecond + 8, std::string("src/../../x\0", 12), "Path outside the destination..."},
      {"climbing behind a drive letter", sizetThird + 8, std::string("C:../x\0", 7),
       "Path outside the destination...<C:../x>"},
      {"absolute behind a drive letter", sizetThird + 8, std::string("C:/x\0", 5), "Path outside the destination..."},
      {"absolute path", sizetThird + 8, std::string(RootPath("x")) + '\0', "Path outside the destination..."},
      {"path without end", sizetThird + 8, std::string(256, 'p'), "Path outside the destination..."},
      {"record cut short", sizetThird + 100, "", "Error reading chunk..."},
      {"data past the end", sizetSecond, std::string("\xff\xff\0\0\0\0\0\0", 8), "Corrupt package file..."},
      {"wrong tag", 0, "PMXPKG00", "Not a package file..."},
      {"header size below 24", 8, std::string("\x10\0\0\0", 4), "Corrupt package file..."},
      {"chunk size below 304", 12, std::string("\0\0\0\0", 4), "Corrupt package file..."},
  };
  // kept.txt would go in a normal unpack without the keep flag, as the end of this test shows, so
  // finding it still there proves the refusal came before any deletion.
  std::filesystem::create_directories(RootPath("dest/src"));
  WriteFile(RootPath("dest/src/kept.txt"), "kept");
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szName);
    // An empty strBytes cuts the archive at sizetAt. Otherwise the bytes are overwritten in place,
    // so the size stays the same.
    std::string bad = c.strBytes.empty() ? good.substr(0, c.sizetAt) : good;
    if (!c.strBytes.empty()) bad.replace(c.sizetAt, c.strBytes.size(), c.strBytes);
    WriteFile(RootPath("bad.pkg"), bad);
    EXPECT_NE(COsFile::Unpackage(RootPath("dest").c_str(), RootPath("bad.pkg").c_str(), false, nullptr, false),
              OS_STS_SUCCESS);
    EXPECT_TRUE(logcapture.Contains(c.szLog));
    EXPECT_EQ(ReadFile(RootPath("dest/src/kept.txt")), "kept");
    // a.txt comes before the damaged record, yet it is not written either, so the whole archive is
    // checked before unpacking starts.
    EXPECT_FALSE(FileExists(RootPath("dest/src/a.txt")));
    EXPECT_FALSE(FileExists(RootPath("x")));
    EXPECT_FALSE(FileExists(RootPath("dest/x")));
  }
  // A destination that exists as a plain file is refused.
  WriteFile(RootPath("plain"), "a file");
  EXPECT_EQ(COsFile::Unpackage(RootPath("plain").c_str(), archive.c_str(), false, nullptr, false), OS_STS_FAIL);
  EXPECT_TRUE(logcapture.Contains("Destination not a directory...<" + RootPath("plain") + ">"));
  // Kept contents survive a good unpack too.
  ASSERT_EQ(COsFile::Unpackage(RootPath("dest").c_str(), archive.c_str(), true, nullptr, false), OS_STS_SUCCESS);
  EXPECT_EQ(ReadFile(RootPath("dest/src/kept.txt")), "kept");
  EXPECT_EQ(ReadFile(RootPath("dest/src/d/b.txt")), "beta");
  // Without it, the destination's old contents are replaced, so kept.txt is gone.
  ASSERT_EQ(COsFile::Unpackage(RootPath("dest").c_str(), archive.c_str(), false, nullptr, false), OS_STS_SUCCESS);
  EXPECT_FALSE(FileExists(RootPath("dest/src/kept.txt")));
}

// Records hold read-only (1) or read-write (3); other values restore
// read-write, as the dump reads them, never write-only or executable.
TEST_F(Package, OtherAccessValuesRestoreReadWrite) {
  filetest::MakeTree(RootPath("src"), {"a.txt=alpha"});
  std::string archive = RootPath("good.pkg");
  ASSERT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), false, OS_FILEPACKAGE_CREATE, true,
                             OS_FILECOMPRESSION_AUTOMATIC, nullptr),
            OS_STS_SUCCESS);
  // Records: "src" at 24, "src/a.txt" behind it, "src" again last.
  std::string bad = ReadFile(archive);
  // The access field sits at record offset 268. The values go to the root record, to a.txt's
  // record, and to the closing root record, which is the last 304 bytes.
  const std::pair<size_t, uint32_t> apair[] = {
      {24 + 268, OS_FILEACCESS_WRITE}, {24 + 304 + 268, OS_FILEACCESS_EXECUTE}, {bad.size() - 304 + 268, 2}};
  for (const auto& [sizetAt, u32Access] : apair) std::memcpy(bad.data() + sizetAt, &u32Access, 4);
  WriteFile(RootPath("bad.pkg"), bad);
  ASSERT_EQ(COsFile::Unpackage(RootPath("dest").c_str(), RootPath("bad.pkg").c_str(), false, nullptr, false),
            OS_STS_SUCCESS);
  // Directories come back read-write with the search bits they need (0700), whatever value was
  // stored.
  EXPECT_EQ(filetest::ModeOf(RootPath("dest/src")) & 0700, 0700u);
  // The 0711 mask checks that the file is owner read-write and has no execute bit for anyone.
  EXPECT_EQ(filetest::ModeOf(RootPath("dest/src/a.txt")) & 0711, 0600u);
  EXPECT_EQ(ReadFile(RootPath("dest/src/a.txt")), "alpha");
}

// A first directory record that names the destination itself replaces
// nothing: what the destination held before stays beside what is unpacked.
TEST_F(Package, FirstDirectoryNamingTheDestinationDeletesNothing) {
  filetest::MakeTree(RootPath("src"), {"a.txt=alpha"});
  std::string archive = RootPath("good.pkg");
  ASSERT_EQ(COsFile::Package(archive.c_str(), RootPath("src").c_str(), false, OS_FILEPACKAGE_CREATE, true,
                             OS_FILECOMPRESSION_AUTOMATIC, nullptr),
            OS_STS_SUCCESS);
  std::string good = ReadFile(archive);
  // Each spelling names the destination itself, including backslash and drive-letter forms.
  for (const char* szName : {".", "./", "./.", ".//./", ".\\.", "C:.", "C:./"}) {
    SCOPED_TRACE(szName);
    std::string bad = good;
    // The replaced span equals the inserted length, so the archive keeps its size and every later
    // offset. The rest of the old "src" name past the new NUL is ignored.
    bad.replace(24 + 8, std::strlen(szName) + 1, std::string(szName) + '\0');
    WriteFile(RootPath("bad.pkg"), bad);
    // The destination's own files are rewritten before each case.
    filetest::MakeTree(RootPath("dest"), {"mine.txt=mine", "keep/", "keep/deep.txt=deep"});
    // The keep flag is false, yet the destination's files survive, so a first record naming the
    // destination deletes nothing.
    EXPECT_EQ(COsFile::Unpackage(RootPath("dest").c_str(), RootPath("bad.pkg").c_str(), false, nullptr, false),
              OS_STS_SUCCESS);
    EXPECT_EQ(ReadFile(RootPath("dest/mine.txt")), "mine");
    EXPECT_EQ(ReadFile(RootPath("dest/keep/deep.txt")), "deep");
    // a.txt's record still names src/a.txt, so it lands under dest/src.
    EXPECT_EQ(ReadFile(RootPath("dest/src/a.txt")), "alpha");
  }
}

}  // namespace
