/*
 * Runs the writer against real streams: a temporary file that takes everything, and a pipe that
 * nobody reads at first. Lines go in through write(), from one thread or several, and reach the
 * stream when a batch fills, when the interval passes or when the writer is destroyed. The tests
 * choose batch size and interval so that the path under test is the one that matters. The stream
 * belongs to the test and must stay open until the writer is gone.
 */
#include "server/BatchedLineWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using server::BatchedLineWriter;

namespace {

struct FileCloser {
    // unique_ptr does not call its deleter for a null pointer, so a failed tmpfile() never gets to
    // fclose.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Read by offset, so the stream's own position (the writer's) is not moved.
std::string contentsOf(std::FILE* file)
{
    std::string text;
    char chunk[4096];
    ssize_t read = 0;
    while ((read = ::pread(fileno(file), chunk, sizeof chunk, static_cast<off_t>(text.size()))) > 0)
        text.append(chunk, static_cast<std::size_t>(read));
    return text;
}

TEST(BatchedLineWriter, EveryLineFromManyThreadsArrivesWholeOnceTheWriterGoes)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
    ASSERT_TRUE(file);
    constexpr int threads = 4;
    constexpr int linesEach = 2000;
    {
        // A small batch size, so batches are written while lines still come.
        BatchedLineWriter writer(file.get(), std::chrono::milliseconds(1000), 512, 1 << 20);
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([&writer, t] {
                for (int i = 0; i < linesEach; ++i)
                    writer.write("thread " + std::to_string(t) + " line " + std::to_string(i));
            });
        // The threads hold a reference to the writer, so they must finish before the block ends
        // and destroys it.
        for (std::thread& each : writers)
            each.join();
    }
    std::istringstream lines(contentsOf(file.get()));
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(threads * linesEach));
    EXPECT_EQ(seen.count("thread 3 line 1999"), 1u);
}

TEST(BatchedLineWriter, ALineReachesTheStreamWithinTheIntervalWhileTheWriterRuns)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::tmpfile());
    ASSERT_TRUE(file);
    // The line is far smaller than the batch size of 1 MiB, so only the 20 ms interval can bring
    // it out while the writer lives.
    BatchedLineWriter writer(file.get(), std::chrono::milliseconds(20), 1 << 20, 1 << 20);
    writer.write("GET /api/getRecipeCategories.php 200 0.10 ms");
    std::string text;
    // Polls for up to 500 times 10 ms, about 5 seconds, and stops at the first text seen.
    for (int i = 0; i < 500 && text.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = contentsOf(file.get());
    }
    EXPECT_EQ(text, "GET /api/getRecipeCategories.php 200 0.10 ms\n");
}

TEST(BatchedLineWriter, AStreamThatTakesNothingHoldsOnlyTheLimitAndTheDropsAreCounted)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::FILE* stream = ::fdopen(ends[1], "w");
    ASSERT_TRUE(stream);
    constexpr std::size_t limit = 4096;
    const std::string line(99, 'x');
    std::string received;
    std::thread reader;
    {
        BatchedLineWriter writer(stream, std::chrono::milliseconds(5), 1024, limit);
        // 10 MB: far more than the pipe's buffer and the limit together.
        for (int i = 0; i < 100000; ++i)
            writer.write(line);
        // Started after the last write, so the pipe stays full during the loop and lines have to
        // be dropped. It must run before the block ends, because the writer's destructor still has
        // lines to put into that pipe.
        reader = std::thread([&] {
            char chunk[4096];
            ssize_t read = 0;
            while ((read = ::read(ends[0], chunk, sizeof chunk)) > 0)
                received.append(chunk, static_cast<std::size_t>(read));
        });
    }
    // Closing the write end makes the reader's read() return 0. Joining first would wait forever.
    std::fclose(stream);
    reader.join();
    ::close(ends[0]);

    EXPECT_LT(received.size(), 2u * 1024 * 1024) << "the lines were kept, not dropped";
    // Drops may be counted in more than one batch.
    std::istringstream lines(received);
    std::size_t whole = 0;
    std::size_t count = 0;
    for (std::string each; std::getline(lines, each);) {
        if (each == line)
            ++whole;
        else if (each.find(" log lines dropped") != std::string::npos)
            count += std::stoul(each);
        else
            ADD_FAILURE() << "a broken line: " << each.substr(0, 120);
    }
    EXPECT_GT(count, 0u);
    // Each line either arrived whole or was counted as dropped, so the two sums must give back the
    // 100000 written.
    EXPECT_EQ(whole + count, 100000u);
}

} // namespace
