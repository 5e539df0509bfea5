// The MPI side of one process of a distributed render: starting and ending
// MPI, this process's rank among the job's processes, and the few decisions
// every process must take together.
#pragma once

#include <string>

// The rank the launcher gave this process, read from its environment before
// MPI starts (Open MPI, PMIx, PMI and Slurm name it); 0 when none does, as
// for a process started without a launcher. It decides which process writes
// to standard error before MPI is running.
int launchRank();

class MpiSession {
public:
    // Starts MPI; rendering threads never call MPI, so only the main thread
    // does (MPI_THREAD_FUNNELED). The default error handler of
    // MPI_COMM_WORLD stays in place: an MPI call that fails aborts the job.
    MpiSession(int* argc, char*** argv);
    ~MpiSession();
    MpiSession(const MpiSession&) = delete;
    MpiSession& operator=(const MpiSession&) = delete;

    int rank() const { return rank_; }
    int size() const { return size_; }
    bool isRoot() const { return rank_ == 0; }

    // The largest and the smallest of every process's value, known to all.
    int largest(int value) const;
    int smallest(int value) const;
    // The text of rank `from`, delivered to rank 0 (rank `from` and rank 0
    // call this; rank 0 gets the text, the sender an empty string).
    std::string textFrom(int from, const std::string& text) const;
    // Rank 0's value, known to all.
    int fromRoot(int value) const;
    // Returns once every process has called it.
    void barrier() const;

private:
    int rank_ = 0;
    int size_ = 1;
};
