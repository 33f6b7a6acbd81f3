// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "run/team.h"

#include <algorithm>
#include <utility>

namespace quindle {
namespace {

// This is the team the thread computes for. Member sets and restores it, and each helper sets it
// once to its own team.
thread_local Team* current = nullptr;

}  // namespace

// A thread that computes as a Member counts as one of the threads, so only threads - 1 helpers are
// started. A count of 0 means one per core, and at least 1.
Team::Team(unsigned threads)
    : threads_(threads == 0 ? std::max(1u, std::thread::hardware_concurrency())
                            : threads) {
  for (unsigned t = 1; t < threads_; ++t) {
    helpers_.emplace_back([this] { Help(); });
  }
}

Team::~Team() {
  {
    std::lock_guard lock(mutex_);
    // closing_ is set under the lock before the notify, so a helper between its check and its wait
    // cannot miss the wake-up.
    closing_ = true;
  }
  work_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

Team* Team::OfThisThread() { return current; }

// previous_ lets Members nest: the inner one's destructor puts back the outer team.
Team::Member::Member(Team& team) : previous_(current) {
  current = &team;
  std::lock_guard lock(team.mutex_);
  ++team.computing_;
}

Team::Member::~Member() {
  Team& team = *current;
  current = previous_;
  {
    std::lock_guard lock(team.mutex_);
    --team.computing_;
  }
  // Helpers wait for computing_ to fall below threads_, so each drop must wake them.
  team.work_.notify_all();
}

Team::Pieces* Team::Offered() {
  // Newest offers come first. Offers whose pieces have all begun are skipped, even while those
  // pieces still run.
  for (auto offer = offers_.rbegin(); offer != offers_.rend(); ++offer) {
    if ((*offer)->next_ < (*offer)->count_) return *offer;
  }
  return nullptr;
}

void Team::Run(Pieces& pieces, std::size_t p,
               std::unique_lock<std::mutex>& lock) {
  std::exception_ptr failure;
  // A piece skipped because the team was stopped still counts as finished, so Finish's wait can
  // end.
  if (!stopped()) {
    lock.unlock();
    try {
      pieces.piece_(p);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
  }
  // On the first failure, the pieces not yet begun count as finished. For example, with count 10
  // and next_ 4, piece 2 failing adds 6 to finished_, and the ++ below adds 1 for piece 2 itself.
  if (failure && !pieces.failure_) {
    pieces.failure_ = failure;
    // The pieces not yet begun are passed over.
    pieces.finished_ += pieces.count_ - pieces.next_;
    pieces.next_ = pieces.count_;
  }
  if (++pieces.finished_ == pieces.count_) ended_.notify_all();
}

void Team::Help() {
  current = this;
  std::unique_lock lock(mutex_);
  for (;;) {
    // A helper takes a piece only while fewer than threads_ threads compute, so Members plus
    // helpers never exceed the limit.
    work_.wait(lock, [&] {
      return closing_ ||
             (computing_ < static_cast<int>(threads_) && Offered() != nullptr);
    });
    if (closing_) return;
    Pieces& pieces = *Offered();
    const std::size_t p = pieces.next_++;
    ++computing_;
    ++byHelpers_;
    Run(pieces, p, lock);
    --computing_;
  }
}

Team::Pieces::Pieces(std::size_t count, std::function<void(std::size_t)> piece)
    : team_(current), piece_(std::move(piece)), count_(count) {
  // Without a team, with a single thread, or with no pieces, nothing is offered, and Finish runs
  // every piece on this thread.
  if (!team_ || team_->threads_ < 2 || count_ == 0) return;
  {
    std::lock_guard lock(team_->mutex_);
    team_->offers_.push_back(this);
    open_ = true;
  }
  team_->work_.notify_all();
}

Team::Pieces::~Pieces() {
  if (!open_) return;
  // Left before Finish (an exception on the offering thread): the pieces
  // not yet begun are passed over, and the helpers' are waited for.
  std::unique_lock lock(team_->mutex_);
  finished_ += count_ - next_;
  next_ = count_;
  // Helpers still running pieces refer to this object, so it must outlive them.
  team_->ended_.wait(lock, [&] { return finished_ == count_; });
  std::erase(team_->offers_, this);
}

void Team::Pieces::Finish() {
  if (!open_) {
    for (; next_ < count_; ++next_) {
      if (team_) StopIfAsked();
      piece_(next_);
    }
    return;
  }
  Team& team = *team_;
  {
    std::unique_lock lock(team.mutex_);
    while (next_ < count_) team.Run(*this, next_++, lock);
    if (finished_ < count_) {
      // While it waits for the helpers' last pieces, another may compute.
      --team.computing_;
      team.work_.notify_one();
      team.ended_.wait(lock, [&] { return finished_ == count_; });
      ++team.computing_;
    }
    std::erase(team.offers_, this);
    open_ = false;
  }
  if (failure_) std::rethrow_exception(failure_);
  // A stop that made pieces be skipped surfaces here as Stopped rather than as a silent partial
  // result.
  StopIfAsked();
}

}  // namespace quindle
