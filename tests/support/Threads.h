#pragma once

#include <sys/types.h>

#include <future>
#include <set>
#include <vector>

namespace Veskor::TestSupport {

// The kernel's ids of the threads of this process now, the caller's included. A thread made
// before the call is among them; one that ended before it may still be, a moment after its join.
std::set<pid_t> ThreadIds();

// Of `threads`, those that have not ended: listed and not exiting. A joined thread may stay listed
// a moment after the join returns, but the kernel has marked it exiting by then.
std::set<pid_t> RunningThreads(const std::set<pid_t>& threads);

// Returns once every other thread of this process is asleep (blocked in a wait) and none has run
// between two looks: from then on nothing in the process moves until this thread acts. A test that
// checks that something does not happen (a bound holds, a waiter stays blocked) checks it then,
// when it could no longer happen, instead of after a guessed time.
void WaitUntilOtherThreadsSleep();

// Returns once `signal`, sent to this process, is no longer pending: a thread waiting for it (the
// interrupt watcher) has taken it.
void WaitUntilSignalTaken(int signal);

// Makes tasks finish in the reverse of their submission order within each group of `group`
// consecutive tasks: task i, at its end, waits until task i + 1 has finished when both are in one
// group. Workers take tasks in order, so with at least `group` of them no task waits forever.
class FinishInReverse
{
public:
    FinishInReverse(int tasks, int group);

    // The end of task `index`, on its worker.
    void Finish(int index);

private:
    int group_;
    std::vector<std::promise<void>> finished_;
    std::vector<std::shared_future<void>> waits_;
};

}  // namespace Veskor::TestSupport
