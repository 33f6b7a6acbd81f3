// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Work split finer than rows. A few tables can take long (a bootstrap of a
// million resamples, a fit that does not settle); a thread that computes
// one offers pieces of it to the team's helpers, which take them only while
// fewer threads compute than the team may use, so a study of one table uses
// every core as one of ten thousand does, and never more. Where a thread
// belongs to no team, the same calls run every piece on that thread: the
// figures never depend on who computed them.
//
// A team can be stopped; whatever is being computed for it then ends at its
// next look (StopIfAsked), within a few milliseconds, with Stopped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quindle {

// Thrown where a computation looks whether to go on and its team was
// stopped; not a failure of the computation.
class Stopped : public std::runtime_error {
 public:
  Stopped() : std::runtime_error("the computation was stopped") {}
};

class Team {
 public:
  // At most `threads` threads compute at once (0: one a core); the team
  // starts threads - 1 helpers, which wait for pieces.
  explicit Team(unsigned threads);
  ~Team();
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  // Makes the calling thread compute for the team while it lives: it
  // counts against the threads, looks whether the team was stopped, and the
  // work it splits may go to the helpers. Scoped to the computing itself: a
  // thread that waits for more to do lets a helper take its place.
  class Member {
   public:
    explicit Member(Team& team);
    ~Member();
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

   private:
    Team* previous_;
  };

  // Every computation for the team ends at its next look.
  void Stop() { stopped_ = true; }
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
  unsigned threads() const { return threads_; }

  // The team the calling thread computes for, or null.
  static Team* OfThisThread();

  // Pieces of work offered to the team while the offering thread does
  // something else (draws the next resamples), then finished together:
  // each piece(p), p in [0, count), runs once, on a helper or in Finish.
  class Pieces {
   public:
    // On a thread of no team, nothing runs before Finish.
    Pieces(std::size_t count, std::function<void(std::size_t)> piece);
    ~Pieces();
    Pieces(const Pieces&) = delete;
    Pieces& operator=(const Pieces&) = delete;

    // Runs the pieces no helper took and waits for the others. Rethrows the
    // first exception a piece threw (the pieces not yet begun are then
    // passed over), or throws Stopped when the team was stopped.
    void Finish();

   private:
    friend class Team;
    Team* team_;
    std::function<void(std::size_t)> piece_;
    std::size_t count_;
    std::size_t next_ = 0;      // the next piece to begin
    std::size_t finished_ = 0;  // pieces ended or passed over
    std::exception_ptr failure_;
    bool open_ = false;  // offered to the helpers, not yet finished
  };

  // How many pieces the helpers have run since the team began: work
  // shared, for tests.
  std::size_t piecesByHelpers() const { return byHelpers_; }

 private:
  void Help();
  // With the lock held: the newest offer with a piece not yet begun.
  Pieces* Offered();
  // Runs piece p of `pieces` and counts it ended; the lock is held on entry
  // and on return, not while it runs.
  void Run(Pieces& pieces, std::size_t p, std::unique_lock<std::mutex>& lock);

  unsigned threads_;
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::condition_variable work_, ended_;
  int computing_ = 0;  // members and helpers at work
  bool closing_ = false;
  std::vector<Pieces*> offers_;  // oldest first
  std::size_t byHelpers_ = 0;
  std::vector<std::thread> helpers_;
};

// Throws Stopped when the team of the calling thread was stopped.
inline void StopIfAsked() {
  const Team* team = Team::OfThisThread();
  if (team && team->stopped()) throw Stopped();
}

}  // namespace quindle
