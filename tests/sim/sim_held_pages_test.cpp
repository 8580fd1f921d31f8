// The simulated scanner's held pages: a page stays open while any name
// reaches it (another link, as the image library's output is) and is let
// go by Release once none does; past the most held the oldest goes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sim_csimheldpages.h"
#include "test_support.h"

namespace {

// This process's descriptors open on the file that was at a_strPath.
int OpenOn(const std::string& a_strPath) {
  int iOpen = 0;
  DIR* pdir = opendir("/proc/self/fd");
  while (const dirent* pdirent = pdir ? readdir(pdir) : nullptr) {
    char szTarget[4096];
    const std::string strLink = std::string("/proc/self/fd/") + pdirent->d_name;
    const ssize_t ssizet = readlink(strLink.c_str(), szTarget, sizeof szTarget - 1);
    if (ssizet <= 0) continue;
    const std::string strTarget(szTarget, static_cast<size_t>(ssizet));
    if (strTarget == a_strPath || strTarget == a_strPath + " (deleted)") ++iOpen;
  }
  if (pdir) closedir(pdir);
  return iOpen;
}

TEST(SimHeldPages, APageIsLetGoOnceNoNameReachesIt) {
  const std::string strPage = testsupport::RootPath("page.raw");
  const std::string strOutput = testsupport::RootPath("output.raw");
  testsupport::WriteFile(strPage, "page");
  ASSERT_EQ(link(strPage.c_str(), strOutput.c_str()), 0);
  CSimHeldPages simheldpages;
  ASSERT_TRUE(simheldpages.Hold(strPage));
  EXPECT_FALSE(simheldpages.Hold(testsupport::RootPath("missing.raw")));
  ASSERT_EQ(unlink(strPage.c_str()), 0);
  simheldpages.Release();  // the output still names it
  EXPECT_EQ(OpenOn(strPage), 1);
  ASSERT_EQ(unlink(strOutput.c_str()), 0);
  EXPECT_EQ(OpenOn(strPage), 1);  // held, so not yet freed
  simheldpages.Release();
  EXPECT_EQ(OpenOn(strPage), 0);
  EXPECT_EQ(simheldpages.Held(), 0u);
}

TEST(SimHeldPages, TheOldestGoesPastTheMostAndAllGoAtTheEnd) {
  std::vector<std::string> vecstrPage;
  {
    CSimHeldPages simheldpages;
    for (size_t i = 0; i <= CSimHeldPages::s_sizetMost; ++i) {
      vecstrPage.push_back(testsupport::RootPath("page" + std::to_string(i) + ".raw"));
      testsupport::WriteFile(vecstrPage.back(), "page");
      ASSERT_TRUE(simheldpages.Hold(vecstrPage.back()));
    }
    EXPECT_EQ(simheldpages.Held(), CSimHeldPages::s_sizetMost);
    EXPECT_EQ(OpenOn(vecstrPage.front()), 0);
    EXPECT_EQ(OpenOn(vecstrPage.back()), 1);
    simheldpages.ReleaseAll();
    EXPECT_EQ(OpenOn(vecstrPage.back()), 0);
    ASSERT_TRUE(simheldpages.Hold(vecstrPage.back()));
  }
  EXPECT_EQ(OpenOn(vecstrPage.back()), 0);
}

}  // namespace
