/*
 * Carries one process through MPI, from initialisation in the constructor to MPI_Finalize in the
 * destructor. The reductions, the broadcast and the barrier are collective: the job's processes
 * must call them in the same order, or they can block waiting for each other. Text goes point to
 * point instead, from one sender to rank 0.
 */
#include "mpi/session.h"

#include <mpi.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kTextTag = 1;

}  // namespace

int launchRank() {
    for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK", "SLURM_PROCID"}) {
        const char* value = std::getenv(name);
        // The first variable that is set and not empty wins; atoi gives 0 for text that starts
        // with no number.
        if (value != nullptr && *value != '\0') return std::atoi(value);
    }
    return 0;
}

MpiSession::MpiSession(int* argc, char*** argv) {
    int provided = MPI_THREAD_SINGLE;
    MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
}

MpiSession::~MpiSession() { MPI_Finalize(); }

int MpiSession::largest(int value) const {
    int result = value;
    MPI_Allreduce(&value, &result, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    return result;
}

int MpiSession::smallest(int value) const {
    int result = value;
    MPI_Allreduce(&value, &result, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    return result;
}

std::string MpiSession::textFrom(int from, const std::string& text) const {
    if (from == 0) return isRoot() ? text : std::string();
    if (rank_ == from) {
        // MPI counts are int, so text beyond INT_MAX bytes is cut off.
        const int count = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
        MPI_Send(text.data(), count, MPI_CHAR, 0, kTextTag, MPI_COMM_WORLD);
        return std::string();
    }
    if (!isRoot()) return std::string();
    MPI_Status status;
    // Waits for the message without receiving it, so the buffer can be sized from its length.
    MPI_Probe(from, kTextTag, MPI_COMM_WORLD, &status);
    int count = 0;
    MPI_Get_count(&status, MPI_CHAR, &count);
    std::vector<char> bytes(static_cast<std::size_t>(count));
    MPI_Recv(bytes.data(), count, MPI_CHAR, from, kTextTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return std::string(bytes.begin(), bytes.end());
}

int MpiSession::fromRoot(int value) const {
    MPI_Bcast(&value, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return value;
}

void MpiSession::barrier() const { MPI_Barrier(MPI_COMM_WORLD); }
