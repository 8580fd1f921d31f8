// The pages a simulated scanner has written, each held open until every
// name of it is gone, so that its memory is given back by the thread that
// writes the next page. The thread that drops a file's last reference
// frees its pages: a page whose last name another process removes (the
// image library's host, ending an output linked to the page) would be
// freed there, on another processor, and the kernel's per-processor page
// lists then make each new page of this thread dear (a batch of colour
// pages took 1.7 times as long on two processors as on one).
//
// Not thread-safe: its owner's lock guards it.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

class CSimHeldPages {
 public:
  // The most pages held; past it the oldest is let go, named or not.
  static constexpr size_t s_sizetMost = 64;

  CSimHeldPages() = default;
  ~CSimHeldPages() { ReleaseAll(); }
  CSimHeldPages(const CSimHeldPages&) = delete;
  CSimHeldPages& operator=(const CSimHeldPages&) = delete;

  // Holds the page just written; false when it cannot be opened (it is
  // then freed wherever its last name goes, as before).
  bool Hold(const std::string& a_strPath);
  // Lets go of every held page that no name reaches any more.
  void Release();
  void ReleaseAll();
  size_t Held() const { return m_dqiFd.size(); }

 private:
  std::deque<int> m_dqiFd;
};
