#include "mpi/distributed_render.h"

#include <mpi.h>

#include <chrono>
#include <iostream>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image/image.h"
#include "model/settings.h"
#include "mpi/session.h"
#include "render/raytrace.h"
#include "render/renderer.h"
#include "render/row_blocks.h"
#include "render/row_report.h"
#include "scene/ray_file.h"

namespace {

// Messages between rank 0 and the other ranks. A rank asks for its first
// blocks with one kAsk each (its thread count); it hands a finished block
// back with kBlock (first row, last row, thread count, then each row's text
// length, then each row's count of dropped samples), followed by kPixels
// (the block's raster bytes), kFilm when the picture keeps a film (the
// block's linear colours) and kText (the rows' texts one after the other),
// which also asks for the next block.
// Rank 0 answers each with kGive (first row, last row); an empty block
// means that request gets no more.
enum Tag : int { kAsk = 20, kBlock, kPixels, kText, kGive, kFilm };

// Blocks each rank renders at once, on the same threads: when the rows of
// one block run out, its idle threads take rows of the other, so no thread
// waits for a block's slowest row, nor for the next block to arrive.
constexpr int kBlocksInFlight = 2;

// How long a main thread sleeps when no message is waiting: short next to
// any block's render time (and hidden behind the other block in flight),
// and it leaves the core to the render threads instead of spinning in MPI.
// At 0.1 ms the polling itself took about 15 % of a core per process.
constexpr std::chrono::milliseconds kIdlePause{1};

// For tests of a failing job: the rank named by this variable ends itself
// abnormally as soon as it has been given its first block.
constexpr const char* kAbortRankVariable = "QV_MPI_ABORT_RANK";

// The raster bytes of rows [first, last): the image keeps its rows bottom
// up, so they are one stretch of memory.
unsigned char* blockBytes(Image& image, int first, int last, std::size_t& count) {
    const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * image.channels();
    count = rowBytes * static_cast<std::size_t>(last - first);
    return image.data() + rowBytes * static_cast<std::size_t>(image.height() - last);
}

// The film of rows [first, last), rows from the top: one stretch too.
float* blockFilm(Image& image, int first, int last, std::size_t& count) {
    const std::size_t rowValues = static_cast<std::size_t>(image.width()) * 3;
    count = rowValues * static_cast<std::size_t>(last - first);
    return image.linear() + rowValues * static_cast<std::size_t>(first);
}

// Finished rows on rank 0, from its own render threads and from the other
// ranks, written out as soon as every row above them is done.
class RowCollector {
public:
    RowCollector(int height, bool quiet) : report_(height, quiet), text_(height), done_(height, 0) {}

    void finish(int row, std::string& text) {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_[row] = 1;
        text_[row].swap(text);
        while (next_ < static_cast<int>(done_.size()) && done_[next_] != 0) {
            report_.row(next_, text_[next_]);
            std::string().swap(text_[next_]);
            ++next_;
        }
    }
    // Samples dropped in rows that are in (a sum of whole numbers: the
    // same in any order).
    void addDropped(long long count) {
        const std::lock_guard<std::mutex> lock(mutex_);
        dropped_ += count;
    }
    // Once every row is in.
    void finishReport() {
        const std::lock_guard<std::mutex> lock(mutex_);
        report_.finish();
        writeDroppedSamples(dropped_);
    }

private:
    std::mutex mutex_;
    RowReport report_;
    std::vector<std::string> text_;
    std::vector<char> done_;
    int next_ = 0;
    long long dropped_ = 0;
};

void give(int rank, const RowBlock& block) {
    int rows[2] = {block.first, block.last};
    MPI_Send(rows, 2, MPI_INT, rank, kGive, MPI_COMM_WORLD);
}

// Receives a finished block from rank `from` into the image and hands its
// rows to the collector. Returns the sender's thread count.
int receiveBlock(int from, Image& image, RowCollector& collector) {
    MPI_Status status;
    MPI_Probe(from, kBlock, MPI_COMM_WORLD, &status);
    int count = 0;
    MPI_Get_count(&status, MPI_INT, &count);
    std::vector<int> header(static_cast<std::size_t>(count));
    MPI_Recv(header.data(), count, MPI_INT, from, kBlock, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    const int first = header[0], last = header[1], threads = header[2];

    std::size_t bytes = 0;
    unsigned char* pixels = blockBytes(image, first, last, bytes);
    MPI_Recv(pixels, static_cast<int>(bytes), MPI_UNSIGNED_CHAR, from, kPixels, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    if (image.hasLinear()) {
        std::size_t values = 0;
        float* film = blockFilm(image, first, last, values);
        MPI_Recv(film, static_cast<int>(values), MPI_FLOAT, from, kFilm, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    }

    MPI_Probe(from, kText, MPI_COMM_WORLD, &status);
    MPI_Get_count(&status, MPI_CHAR, &count);
    std::string text(static_cast<std::size_t>(count), '\0');
    MPI_Recv(text.data(), count, MPI_CHAR, from, kText, MPI_COMM_WORLD, MPI_STATUS_IGNORE);

    long long dropped = 0;
    for (int row = first; row < last; ++row) dropped += header[3 + (last - first) + row - first];
    collector.addDropped(dropped);
    std::size_t at = 0;
    for (int row = first; row < last; ++row) {
        const std::size_t length = static_cast<std::size_t>(header[3 + row - first]);
        std::string rowText = text.substr(at, length);
        at += length;
        collector.finish(row, rowText);
    }
    return threads;
}

// Rank 0: its own blocks on threads of their own, while this (the main)
// thread answers the other ranks.
void coordinate(const MpiSession& session, Renderer& renderer, const RenderOptions& options, Image& image) {
    RowBlocks blocks(image.height(), session.size() * kBlocksInFlight);
    RowCollector collector(image.height(), options.quiet);

    std::vector<std::thread> local;
    for (int i = 0; i < kBlocksInFlight; ++i)
        local.emplace_back([&] {
            for (RowBlock block = blocks.next(renderer.threadCount()); !block.empty();
                 block = blocks.next(renderer.threadCount())) {
                renderer.renderRows(image, block.first, block.last,
                                    [&](int row, std::string& text) { collector.finish(row, text); });
                collector.addDropped(renderer.droppedSamples(block.first, block.last));
            }
        });

    // Each rank asks kBlocksInFlight times and then once per block it hands
    // back; every request is answered, an empty block ending that line.
    int open = (session.size() - 1) * kBlocksInFlight;
    while (open > 0) {
        int waiting = 0;
        MPI_Status status;
        MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &waiting, &status);
        if (waiting == 0) {
            std::this_thread::sleep_for(kIdlePause);
            continue;
        }
        const int from = status.MPI_SOURCE;
        int threads = 1;
        if (status.MPI_TAG == kAsk) {
            MPI_Recv(&threads, 1, MPI_INT, from, kAsk, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        } else {
            threads = receiveBlock(from, image, collector);
        }
        const RowBlock block = blocks.next(threads);
        give(from, block);
        if (block.empty()) --open;
    }
    for (std::thread& thread : local) thread.join();
    collector.finishReport();
}

// A finished block of another rank, waiting to be sent to rank 0.
struct FinishedBlock {
    RowBlock rows;
    std::vector<std::string> texts;
    std::vector<int> dropped;  // each row's dropped samples
};

// The blocks a rank has been given and those it has finished, shared
// between its main thread (MPI) and its render threads.
class BlockQueues {
public:
    void give(const RowBlock& block) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            given_.push_back(block);
        }
        ready_.notify_one();
    }
    // No more blocks: the render threads end once the given ones are done.
    void close() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }
    // The next given block; an empty one once closed and drained.
    RowBlock take() {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !given_.empty(); });
        if (given_.empty()) return {};
        const RowBlock block = given_.front();
        given_.erase(given_.begin());
        return block;
    }
    void finish(FinishedBlock&& block) {
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_.push_back(std::move(block));
    }
    bool takeFinished(FinishedBlock& block) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (finished_.empty()) return false;
        block = std::move(finished_.front());
        finished_.erase(finished_.begin());
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<RowBlock> given_;
    std::vector<FinishedBlock> finished_;
    bool closed_ = false;
};

// Hands a finished block back to rank 0, which is also the request for the
// next one.
void sendBlock(const FinishedBlock& block, int threads, Image& image) {
    std::vector<int> header = {block.rows.first, block.rows.last, threads};
    std::string text;
    for (const std::string& rowText : block.texts) {
        header.push_back(static_cast<int>(rowText.size()));
        text += rowText;
    }
    header.insert(header.end(), block.dropped.begin(), block.dropped.end());
    std::size_t bytes = 0;
    unsigned char* pixels = blockBytes(image, block.rows.first, block.rows.last, bytes);
    MPI_Send(header.data(), static_cast<int>(header.size()), MPI_INT, 0, kBlock, MPI_COMM_WORLD);
    MPI_Send(pixels, static_cast<int>(bytes), MPI_UNSIGNED_CHAR, 0, kPixels, MPI_COMM_WORLD);
    if (image.hasLinear()) {
        std::size_t values = 0;
        const float* film = blockFilm(image, block.rows.first, block.rows.last, values);
        MPI_Send(film, static_cast<int>(values), MPI_FLOAT, 0, kFilm, MPI_COMM_WORLD);
    }
    MPI_Send(text.data(), static_cast<int>(text.size()), MPI_CHAR, 0, kText, MPI_COMM_WORLD);
}

// Any other rank: its render threads take the blocks rank 0 gives, while
// this (the main) thread asks for them and hands the finished ones back,
// until rank 0 has answered every request with an empty block.
void work(const MpiSession& session, Renderer& renderer, Image& image) {
    const char* abortRank = std::getenv(kAbortRankVariable);
    const bool abortWhenGiven = abortRank != nullptr && std::atoi(abortRank) == session.rank();

    BlockQueues queues;
    std::vector<std::thread> renderThreads;
    for (int i = 0; i < kBlocksInFlight; ++i)
        renderThreads.emplace_back([&] {
            for (RowBlock rows = queues.take(); !rows.empty(); rows = queues.take()) {
                FinishedBlock block{rows, std::vector<std::string>(static_cast<std::size_t>(rows.last - rows.first)), {}};
                renderer.renderRows(image, rows.first, rows.last,
                                    [&](int row, std::string& text) { block.texts[row - rows.first].swap(text); });
                for (int row = rows.first; row < rows.last; ++row)
                    block.dropped.push_back(static_cast<int>(renderer.droppedSamples(row, row + 1)));
                queues.finish(std::move(block));
            }
        });

    int threads = renderer.threadCount();
    for (int i = 0; i < kBlocksInFlight; ++i) MPI_Send(&threads, 1, MPI_INT, 0, kAsk, MPI_COMM_WORLD);
    int open = kBlocksInFlight;  // requests not yet answered by an empty block
    FinishedBlock finished;
    while (open > 0) {
        bool busy = false;
        while (queues.takeFinished(finished)) {
            sendBlock(finished, threads, image);
            busy = true;
        }
        int waiting = 0;
        MPI_Iprobe(0, kGive, MPI_COMM_WORLD, &waiting, MPI_STATUS_IGNORE);
        if (waiting != 0) {
            int rows[2] = {0, 0};
            MPI_Recv(rows, 2, MPI_INT, 0, kGive, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            if (abortWhenGiven) std::abort();
            const RowBlock block{rows[0], rows[1]};
            if (block.empty())
                --open;
            else
                queues.give(block);
            busy = true;
        }
        if (!busy) std::this_thread::sleep_for(kIdlePause);
    }
    queues.close();
    for (std::thread& thread : renderThreads) thread.join();
}

}  // namespace

void renderDistributed(const MpiSession& session, const RayFile& scene, const RenderOptions& options, Image& image) {
    if (session.size() == 1) {
        raytrace(scene, image);  // rank 0 alone: the render of one process
        return;
    }
    Renderer renderer(scene, options, image.width(), image.height());
    renderer.markEncoding(image);
    if (session.isRoot())
        coordinate(session, renderer, options, image);
    else
        work(session, renderer, image);
}
