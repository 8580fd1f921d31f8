/*
 * Keeps open read-only descriptors of written pages in a queue, oldest first and capped at
 * s_sizetMost; Release closes only those whose file has lost its last name.
 */
#include "sim_csimheldpages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool CSimHeldPages::Hold(const std::string& a_strPath) {
  const int fd = open(a_strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);  // a link planted after the write is not held
  if (fd < 0) return false;
  m_dqiFd.push_back(fd);
  if (m_dqiFd.size() > s_sizetMost) {
    close(m_dqiFd.front());
    m_dqiFd.pop_front();
  }
  return true;
}

void CSimHeldPages::Release() {
  for (auto it = m_dqiFd.begin(); it != m_dqiFd.end();) {
    struct stat st;
    // A failed fstat counts as nameless too, so that descriptor is closed and dropped.
    if (fstat(*it, &st) == 0 && st.st_nlink > 0) {
      ++it;
      continue;
    }
    close(*it);
    it = m_dqiFd.erase(it);
  }
}

void CSimHeldPages::ReleaseAll() {
  for (const int fd : m_dqiFd) close(fd);
  m_dqiFd.clear();
}
