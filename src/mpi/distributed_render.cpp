#include "mpi/distributed_render.h"

#include <mpi.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image/image.h"
#include "model/settings.h"
#include "mpi/session.h"
#include "render/renderer.h"
#include "render/row_blocks.h"
#include "render/row_report.h"
#include "scene/ray_file.h"

namespace {

// Messages between rank 0 and the other ranks. A rank asks for its first
// block with kAsk (its thread count); it hands a finished block back with
// kBlock (first row, last row, thread count, then each row's text length),
// followed by kPixels (the block's raster bytes) and kText (the rows' texts
// one after the other), which also asks for the next block. Rank 0 answers
// each with kGive (first row, last row); an empty block means stop.
enum Tag : int { kAsk = 20, kBlock, kPixels, kText, kGive };

// How long rank 0's main thread sleeps when no message is waiting: short
// next to any block's render time, and it leaves the core to the render
// threads instead of spinning in MPI.
constexpr std::chrono::microseconds kIdlePause{100};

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

private:
    std::mutex mutex_;
    RowReport report_;
    std::vector<std::string> text_;
    std::vector<char> done_;
    int next_ = 0;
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

    MPI_Probe(from, kText, MPI_COMM_WORLD, &status);
    MPI_Get_count(&status, MPI_CHAR, &count);
    std::string text(static_cast<std::size_t>(count), '\0');
    MPI_Recv(text.data(), count, MPI_CHAR, from, kText, MPI_COMM_WORLD, MPI_STATUS_IGNORE);

    std::size_t at = 0;
    for (int row = first; row < last; ++row) {
        const std::size_t length = static_cast<std::size_t>(header[3 + row - first]);
        std::string rowText = text.substr(at, length);
        at += length;
        collector.finish(row, rowText);
    }
    return threads;
}

// Rank 0: its own blocks on a thread of their own, while this (the main)
// thread answers the other ranks.
void coordinate(const MpiSession& session, Renderer& renderer, const RenderOptions& options, Image& image) {
    RowBlocks blocks(image.height(), session.size());
    RowCollector collector(image.height(), options.quiet);

    std::thread local([&] {
        for (RowBlock block = blocks.next(renderer.threadCount()); !block.empty();
             block = blocks.next(renderer.threadCount()))
            renderer.renderRows(image, block.first, block.last,
                                [&](int row, std::string& text) { collector.finish(row, text); });
    });

    int working = session.size() - 1;  // ranks not yet told to stop
    while (working > 0) {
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
        if (block.empty()) --working;
    }
    local.join();
}

// Any other rank: blocks asked for, rendered and handed back until rank 0
// says stop.
void work(const MpiSession& session, Renderer& renderer, Image& image) {
    const char* abortRank = std::getenv(kAbortRankVariable);
    const bool abortWhenGiven = abortRank != nullptr && std::atoi(abortRank) == session.rank();

    int threads = renderer.threadCount();
    MPI_Send(&threads, 1, MPI_INT, 0, kAsk, MPI_COMM_WORLD);
    std::vector<std::string> texts;
    std::vector<int> header;
    std::string text;
    for (;;) {
        int rows[2] = {0, 0};
        MPI_Recv(rows, 2, MPI_INT, 0, kGive, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        if (abortWhenGiven) std::abort();
        const int first = rows[0], last = rows[1];
        if (first >= last) return;

        texts.assign(static_cast<std::size_t>(last - first), std::string());
        renderer.renderRows(image, first, last,
                            [&](int row, std::string& rowText) { texts[row - first].swap(rowText); });

        header.assign({first, last, threads});
        text.clear();
        for (const std::string& rowText : texts) {
            header.push_back(static_cast<int>(rowText.size()));
            text += rowText;
        }
        std::size_t bytes = 0;
        unsigned char* pixels = blockBytes(image, first, last, bytes);
        MPI_Send(header.data(), static_cast<int>(header.size()), MPI_INT, 0, kBlock, MPI_COMM_WORLD);
        MPI_Send(pixels, static_cast<int>(bytes), MPI_UNSIGNED_CHAR, 0, kPixels, MPI_COMM_WORLD);
        MPI_Send(text.data(), static_cast<int>(text.size()), MPI_CHAR, 0, kText, MPI_COMM_WORLD);
    }
}

}  // namespace

void renderDistributed(const MpiSession& session, const RayFile& scene, const RenderOptions& options, Image& image) {
    if (session.size() == 1) {
        scene.raytrace(image);  // rank 0 alone: the render of one process
        return;
    }
    Renderer renderer(scene, options, image.width(), image.height());
    if (session.isRoot())
        coordinate(session, renderer, options, image);
    else
        work(session, renderer, image);
}
