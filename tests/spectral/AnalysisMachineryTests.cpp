/*
 * Checks the numeric parts of the spectral analysis against closed forms, the library logarithm
 * and a full-length transform, and checks the pool that spreads work over threads. A frame's path
 * runs through the parts in turn: a transform order is chosen, a shared window and an engine of
 * that order are fetched, and accumulateFramePower adds the power of a range of bins to the
 * caller's array. LowBinTransform reaches the low bins by shorter transforms and has to agree with
 * that path. The pool tests require that parallelFor returns only when its batch is finished,
 * since the jobs write to the caller's local memory.
 */
#include "analysis/FftBank.h"
#include "analysis/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>

using namespace lab::mobile_analysis;
using namespace lab::mobile_analysis::detail;

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

// The order follows the rate in octaves, rounded to the nearest: 48000 gives 13, 96000 gives 14,
// and the switch lies at 48000 times the square root of 2, about 67882.25, hence the pair 67882
// and 67883. Results stay within 13 to 16, and a zero, negative or non-finite rate falls back to
// 13.
TEST (FftOrder, ForSampleRate)
{
    const struct { double rate; int order; } cases[] = {
        { 44100, 13 }, { 48000, 13 }, { 67882, 13 }, { 67883, 14 }, { 88200, 14 }, { 96000, 14 },
        { 176400, 15 }, { 192000, 15 }, { 384000, 16 }, { 768000, 16 }, { 8000, 13 },
        { 0, 13 }, { -48000, 13 }, { kInf, 13 }, { kNaN, 13 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fftOrderForSampleRate (c.rate), c.order) << c.rate;
}

TEST (FftOrder, ForSpan)
{
    // Narrower spans get longer transforms. At 48000 the limits belong to the wider side: 0 to
    // 2499 gives 15 but 2500 gives 14, and 7999 gives 14 but 8000 gives 13. A reversed range or a
    // NaN bound gives 16 there, the same as the 500 wide span. The rows for 96000 and 96001 show
    // that 17 is reached only above 96000.
    const struct { double rate, low, high; int order; } cases[] = {
        { 48000, 0, 30000, 13 },   { 48000, 1000, 1500, 16 }, { 96000, 0, 2000, 15 },
        { 192000, 0, 2000, 17 },   { 384000, 0, 20000, 16 },  { 48000, 1000, 1600, 15 },
        { 48000, 0, 2499, 15 },    { 48000, 0, 2500, 14 },    { 48000, 0, 7999, 14 },
        { 48000, 0, 8000, 13 },    { 48000, 500, 100, 16 },   { 192000, 500, 100, 17 },
        { 48000, kNaN, 100, 16 },   { 96000, 0, 100, 16 },     { 96001, 0, 2400, 17 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fftOrderForSpan (c.rate, c.low, c.high), c.order) << c.rate << " " << c.low << " " << c.high;
}

TEST (BlackmanHarrisWindow, MatchesTheClosedFormAndItsSum)
{
    // Odd sizes and sizes that are no power of two are included, down to a single coefficient.
    for (const int size : { 1, 2, 3, 4, 7, 512, 1000, 8192, 32768 })
    {
        const auto window = getBlackmanHarrisWindow (size);
        ASSERT_NE (window, nullptr);
        ASSERT_EQ (window->size, size);
        ASSERT_EQ ((int) window->coefficients.size(), size);

        long double sum = 0;
        for (int i = 0; i < size; ++i)
        {
            // The angle divides by size and not by size - 1, which is the periodic form of the
            // window. Its peak therefore sits exactly at size / 2 when the size is even, and the
            // last coefficient is not a copy of the first.
            const long double a = 2.0L * 3.14159265358979323846L * i / size;
            const long double expected = 0.35875L - 0.48829L * std::cos (a) + 0.14128L * std::cos (2 * a)
                                       - 0.01168L * std::cos (3 * a);
            ASSERT_NEAR (window->coefficients[(size_t) i], (double) expected, 1e-7) << size << " " << i;
            // Adds the stored float coefficients and not the closed form, because the sum is used
            // to scale frames multiplied by those floats.
            sum += window->coefficients[(size_t) i];
        }
        EXPECT_NEAR (window->sum, (double) sum, 1e-9 * size);
        // At angle 0 the terms give 0.35875 - 0.48829 + 0.14128 - 0.01168 = 0.00006. At the middle
        // the signs all turn positive and the sum is 1.
        EXPECT_FLOAT_EQ (window->coefficients[0], 0.00006f);
        if (size % 2 == 0)
        {
            EXPECT_FLOAT_EQ (window->coefficients[(size_t) size / 2], 1.0f);
        }
    }

    const auto four = getBlackmanHarrisWindow (4);
    // For size 4, index 1 has an angle of 90 degrees: the first and third cosine vanish and
    // 0.35875 - 0.14128 = 0.21747 is left. The sum is 0.00006 + 0.21747 + 1 + 0.21747 = 1.435.
    EXPECT_NEAR (four->coefficients[1], 0.21747, 1e-6);
    EXPECT_NEAR (four->coefficients[3], 0.21747, 1e-6);
    EXPECT_NEAR (four->sum, 1.435, 1e-6);
}

// A size of zero or less yields a null pointer, and equal sizes yield the same object, also when
// several threads ask for a new size together.
TEST (BlackmanHarrisWindow, CacheHandsOutOneObjectPerSizeAcrossThreads)
{
    EXPECT_EQ (getBlackmanHarrisWindow (0), nullptr);
    EXPECT_EQ (getBlackmanHarrisWindow (-5), nullptr);
    EXPECT_EQ (getBlackmanHarrisWindow (4096).get(), getBlackmanHarrisWindow (4096).get());

    // A size nobody asked for yet, requested by several threads at once.
    std::vector<std::shared_ptr<const BlackmanHarrisWindow>> seen (8);
    std::vector<std::thread> threads;
    // Each thread writes its own element, so the vector needs no lock; the joins below make the
    // writes visible before the pointers are compared. Size 77777 appears nowhere else in these
    // tests, so the window is still to be built when the threads ask.
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back ([&seen, t] { seen[t] = getBlackmanHarrisWindow (77777); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& window : seen)
        EXPECT_EQ (window.get(), seen.front().get());
}

// An engine belongs to a pair of set index and order. Asking again for the same pair returns the
// same pointer, while another set or another order gives a different engine.
TEST (FftBank, ClampsTheSetIndexAndKeepsEnginesPerOrder)
{
    FftBank bank (3);
    EXPECT_EQ (bank.size(), 3);
    auto* first = bank.fft (0, 10);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getSize(), 1024);
    // An index out of range goes to the nearest set: -4 becomes 0 and, with three sets, 99 becomes
    // 2. A bank asked for no sets still has one, so there is always a set to clamp to.
    EXPECT_EQ (bank.fft (-4, 10), first);
    EXPECT_EQ (bank.fft (0, 10), first);
    EXPECT_NE (bank.fft (1, 10), first);
    EXPECT_EQ (bank.fft (99, 10), bank.fft (2, 10));
    EXPECT_NE (bank.fft (0, 11), first);
    EXPECT_EQ (FftBank (0).size(), 1);

    FftEngineSet set;
    auto* big = set.engine (20); // beyond the fixed slots
    ASSERT_NE (big, nullptr);
    EXPECT_EQ (big->getSize(), 1 << 20);
    EXPECT_EQ (set.engine (20), big);
    EXPECT_EQ (set.engine (3), set.engine (3));
}

// 300 whole cycles fit into 4096 samples, so the tone sits on the centre of bin 300 and a
// full-scale sine should read a power of 1.
TEST (FramePowerSpectrum, FullScaleSineOnABinReadsOneAndNonfiniteSamplesAreCounted)
{
    constexpr int n = 4096;
    constexpr int bin = 300;
    std::vector<float> sine (n), cosine (n);
    for (int i = 0; i < n; ++i)
    {
        sine[(size_t) i] = (float) std::sin (2.0 * M_PI * bin * i / n);
        cosine[(size_t) i] = (float) std::cos (2.0 * M_PI * bin * i / n);
    }
    // The two bad samples lie at the very start, where the window is almost zero, so leaving them
    // out hardly changes the power. The reading near 1 below also shows that they do not spread
    // into the result.
    cosine[10] = std::numeric_limits<float>::quiet_NaN();
    cosine[11] = std::numeric_limits<float>::infinity();

    const auto window = getBlackmanHarrisWindow (n);
    FftEngineSet engines;
    const auto* fft = engines.engine (12);
    // JUCE's real-only transform works in place and needs room for twice the transform size.
    std::vector<float> buffer (2 * n);
    // A sine of amplitude 1 has the magnitude sum / 2 in its bin, so (2 / sum) squared brings its
    // power to 1. The final division by 2 averages the two channels.
    const double scale = std::pow (2.0 / window->sum, 2.0) / 2.0;

    // Channel order matters only for the count: it reports the first channel's nonfinite samples.
    const float* channels[2] = { cosine.data(), sine.data() };
    // Eleven entries cover bins 295 to 305, so index 5 is the tone and index 0 lies five bins
    // away, beyond the main lobe of the window.
    std::vector<double> power (11, 0.0);
    EXPECT_EQ (accumulateFramePower (channels, 2, n, 0, *window, 1.0, *fft, scale, scale * 0.25, bin - 5, bin + 5,
                                     buffer.data(), power.data()),
               2);
    EXPECT_NEAR (power[5], 1.0, 1e-3);
    EXPECT_LT (power[0], 1e-6);

    const float* swapped[2] = { sine.data(), cosine.data() };
    // The function adds to what the array holds, so it has to be cleared before each separate
    // reading.
    std::fill (power.begin(), power.end(), 0.0);
    EXPECT_EQ (accumulateFramePower (swapped, 2, n, 0, *window, 1.0, *fft, scale, scale * 0.25, bin - 5, bin + 5,
                                     buffer.data(), power.data()),
               0);

    // A frame wholly outside the samples is silent; gain scales the amplitude.
    std::fill (power.begin(), power.end(), 0.0);
    // The frame starts at sample n, one past the last, so there is nothing to transform and the
    // power stays exactly 0.
    accumulateFramePower (swapped, 1, n, n, *window, 1.0, *fft, 1.0, 1.0, bin - 5, bin + 5, buffer.data(), power.data());
    for (const double p : power)
        EXPECT_EQ (p, 0.0);

    std::vector<double> half (1, 0.0);
    // One channel is read here, so scale * 2 undoes the averaging over two. A gain of 0.5 acts on
    // the amplitude, and 0.5 squared gives the power 0.25.
    accumulateFramePower (swapped, 1, n, 0, *window, 0.5, *fft, scale * 2.0, scale * 0.5, bin, bin, buffer.data(), half.data());
    EXPECT_NEAR (half[0], 0.25, 1e-3);
}

TEST (WorkerPool, WorkerCountRules)
{
    // The pool being disabled, or a request of one or less, gives a single worker. Otherwise the
    // request is limited by the hardware count: 4 wanted on 3 gives 3. A count of 0 or below means
    // unknown and is taken as 2.
    const struct { int requested; bool enabled; int hardware; int expected; } cases[] = {
        { 4, false, 16, 1 }, { 4, true, 16, 4 }, { 4, true, 1, 1 }, { 4, true, 0, 2 }, { 4, true, -3, 2 },
        { 1, true, 16, 1 },  { 0, true, 16, 1 }, { -2, true, 16, 1 }, { 4, true, 3, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (workerCountFor (c.requested, c.enabled, c.hardware), c.expected)
            << c.requested << " " << c.enabled << " " << c.hardware;
}

// With one worker or one item, the job runs on the calling thread as worker 0. That is why the
// plain vector and counter below need no locking.
TEST (WorkerPool, SingleWorkerPathsRunInOrderOnTheCaller)
{
    const auto caller = std::this_thread::get_id();
    WorkerPool disabled (4, false);
    EXPECT_EQ (disabled.workerCount(), 1);

    std::vector<int> order;
    disabled.parallelFor (5, [&] (int item, int worker) {
        EXPECT_EQ (worker, 0);
        EXPECT_EQ (std::this_thread::get_id(), caller);
        order.push_back (item);
    });
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3, 4 }));

    WorkerPool pool (4, true);
    // The machine may have fewer threads than requested, so only the upper limit can be expected.
    EXPECT_LE (pool.workerCount(), 4);
    int calls = 0;
    pool.parallelFor (1, [&] (int item, int worker) {
        EXPECT_EQ (item, 0);
        EXPECT_EQ (worker, 0);
        EXPECT_EQ (std::this_thread::get_id(), caller);
        ++calls;
    });
    // A count of zero or less never calls the job, so calls stays at the 1 from the batch before.
    pool.parallelFor (0, [&] (int, int) { ++calls; });
    pool.parallelFor (-3, [&] (int, int) { ++calls; });
    EXPECT_EQ (calls, 1);
}

// Many short batches back to back, with items of uneven length, through pools that are built and
// destroyed again: every item runs once per batch, worker indices stay in range, and nothing a job
// writes (plain, non-atomic memory) is touched after parallelFor returns. Run under ThreadSanitizer
// this also proves that batches never overlap.
TEST (WorkerPool, StressEveryItemOnceNoOverlapNoLateWork)
{
    // A fixed seed keeps the batch sizes, from 1 to 97, the same from run to run; only the thread
    // timing varies.
    std::mt19937 random (7);
    for (int poolRound = 0; poolRound < 40; ++poolRound)
    {
        WorkerPool pool (4, true);
        const int workers = pool.workerCount();
        std::vector<std::set<std::thread::id>> threadsPerWorker ((size_t) workers);

        for (int batch = 0; batch < 60; ++batch)
        {
            const int count = 1 + (int) (random() % 97);
            std::vector<int> runs ((size_t) count, 0); // plain ints: a second run or late run is a race
            std::vector<double> values ((size_t) count, 0.0);
            std::vector<int> perWorker ((size_t) workers, 0);

            // A failed ASSERT in here leaves the lambda and not the test. The item then goes
            // uncounted, and the check of runs after the batch stops the test.
            pool.parallelFor (count, [&] (int item, int worker) {
                ASSERT_GE (worker, 0);
                ASSERT_LT (worker, workers);
                ++runs[(size_t) item];
                ++perWorker[(size_t) worker];
                double x = item;
                // The work grows with item % 7, from no rounds to 1200, so workers finish at
                // different times and the end of a batch is hard to hit by luck.
                for (int spin = 0; spin < (item % 7) * 200; ++spin)
                    x = std::sin (x) + 1.0;
                // The value ends up at 1 or more for each item, while the vector starts at 0, so a
                // positive value shows that the job got as far as its last line.
                values[(size_t) item] = x + 1.0;
            });

            int total = 0;
            for (int i = 0; i < count; ++i)
            {
                ASSERT_EQ (runs[(size_t) i], 1) << "batch " << batch << " item " << i;
                ASSERT_GT (values[(size_t) i], 0.0);
                total += perWorker[(size_t) (i % workers)] * 0; // read per-worker memory after return
            }
            for (const int n : perWorker)
                total += n;
            // perWorker is counted without atomics, so two threads sharing one worker index at the
            // same time could lose counts and miss the total.
            ASSERT_EQ (total, count);
            // the vectors die here: a worker still inside this batch would touch freed memory
        }
    }
}

// Two of the 64 items throw, perhaps on different threads, yet the caller gets a single exception.
// It arrives only after the batch has ended, as runs is destroyed at the end of each round.
TEST (WorkerPool, ThrowingJobFinishesTheBatchAndRethrowsOnTheCaller)
{
    WorkerPool pool (4, true);
    for (int round = 0; round < 50; ++round)
    {
        std::vector<std::atomic<int>> runs (64);
        EXPECT_THROW (pool.parallelFor (64, [&] (int item, int) {
                          runs[(size_t) item].fetch_add (1);
                          if (item == 5 || item == 40)
                              throw std::runtime_error ("job failed");
                      }),
                      std::runtime_error);
        // Other items may or may not have run once a job has failed, so the only demand is that
        // none ran twice. Item 5 must have run, even if item 40 failed first.
        for (auto& r : runs)
            EXPECT_LE (r.load(), 1);
        EXPECT_EQ (runs[5].load(), 1);
    }

    // The pool stays usable after a failed batch.
    std::vector<int> runs (100, 0);
    pool.parallelFor (100, [&] (int item, int) { ++runs[(size_t) item]; });
    for (const int r : runs)
        EXPECT_EQ (r, 1);

    try
    {
        pool.parallelFor (10, [&] (int item, int) {
            if (item == 3)
                throw std::runtime_error ("item three");
        });
        // The rethrown exception keeps its type and its message, not just the fact that something
        // failed.
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "item three");
    }
}

TEST (FramePowerSpectrum, DecibelsOfPowerMatchTheLibraryLogarithm)
{
    // Powers below 1e-12 are raised to that floor, which is 10 * -12 = -120 dB. Zero and negative
    // powers therefore give -120 and not minus infinity or NaN.
    for (const double p : { 1e-13, 1e-12, 3.7e-9, 0.001, 0.5, 0.70710678, 1.0, 1.41421357, 2.0, 16.0, 1234.5678, 1e12, 1e200 })
        EXPECT_NEAR (powerToDecibels (p), 10.0 * std::log10 (std::max (p, 1e-12)), 1e-10) << p;
    EXPECT_NEAR (powerToDecibels (0.0), -120.0, 1e-10);
    EXPECT_NEAR (powerToDecibels (-5.0), -120.0, 1e-10);
    std::mt19937 random (3);
    for (int i = 0; i < 100000; ++i)
    {
        // A mantissa from 1 up to just under 2 with an exponent from -60 to 59 covers values on
        // both sides of the floor, as 2 to the power -40 is already a little below 1e-12.
        const double p = std::ldexp (1.0 + (random() % 1000000) / 1e6, (int) (random() % 120) - 60);
        ASSERT_NEAR (powerToDecibels (p), 10.0 * std::log10 (std::max (p, 1e-12)), 1e-10) << p;
    }
}

// The split transform gives the low bins of the full zero-padded transform.
TEST (FramePowerSpectrum, LowBinsFromShortTransformsMatchTheFullTransform)
{
    // Each row holds the transform order, the number of real samples and the number of low bins.
    // Each frame is shorter than its transform: 19484 samples in 65536 points, for example, where
    // the rest counts as zeros.
    for (const auto& [order, size, bins] : { std::tuple { 16, 32768, 64 }, std::tuple { 16, 19484, 120 },
                                             std::tuple { 15, 16384, 64 }, std::tuple { 17, 65536, 600 } })
    {
        const int n = 1 << order;
        LowBinTransform low (n, bins);
        ASSERT_TRUE (low.isWorthwhile()) << n;

        std::mt19937 random (order);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> samples ((size_t) size);
        // The sine lies inside the bins compared: at 65536 points, 0.0021 * 65536 / (2 * pi) is
        // about bin 22 of 64. The noise gives the other bins something to compare too.
        for (int i = 0; i < size; ++i)
            samples[(size_t) i] = 0.5f * (float) std::sin (0.0021 * i) + 0.1f * uniform (random);

        const auto window = getBlackmanHarrisWindow (size);
        FftEngineSet engines;
        std::vector<float> full ((size_t) (2 * n)), frame ((size_t) (2 * n)), scratch ((size_t) low.scratchFloats());
        std::vector<double> spectrum ((size_t) (2 * bins)), expected ((size_t) bins, 0.0), actual ((size_t) bins, 0.0);

        const float* channel[1] = { samples.data() };
        // The reference goes through the full-length transform with the same window, gain and
        // scales, so any difference comes from the split alone.
        accumulateFramePower (channel, 1, size, 0, *window, 1.0, *engines.engine (order), 1.0, 0.25, 0, bins - 1,
                              full.data(), expected.data());
        fillWindowedFrame (samples.data(), size, 0, *window, 1.0, frame.data(), size);
        low.accumulatePower (frame.data(), size, *engines.engine (low.subOrder()), scratch.data(), spectrum.data(), 1.0,
                             0.25, actual.data());

        // The grouped regrouping feeds the short transforms the same rows as the strided one.
        std::vector<float> grouped ((size_t) low.groupedFloats(), -1.0f);
        std::vector<double> groupedPower ((size_t) bins, 0.0);
        auto& subFft = *engines.engine (low.subOrder());
        // The callback receives one row at a time. The JUCE transform overwrites its input, so the
        // row is copied to scratch first, and the returned pointer leads to the transformed data.
        low.accumulatePowerGrouped (frame.data(), size, grouped.data(), [&] (const float* row) -> const float*
        {
            std::copy (row, row + low.subTransformSize(), scratch.begin());
            subFft.performRealOnlyForwardTransform (scratch.data(), true);
            return scratch.data();
        }, spectrum.data(), 1.0, 0.25, groupedPower.data());

        double peak = 0.0;
        for (const double p : expected)
            peak = std::max (peak, p);
        for (int k = 0; k < bins; ++k)
        {
            // The two routes round differently in float, so the tolerance is taken relative to the
            // strongest bin. The grouped and the strided form must match exactly, since they feed
            // equal rows to the same short transform.
            ASSERT_NEAR (actual[(size_t) k], expected[(size_t) k], 1e-5 * peak) << n << " bin " << k;
            ASSERT_EQ (groupedPower[(size_t) k], actual[(size_t) k]) << n << " bin " << k;
        }
    }

    // The split is turned down for a transform of 8192 points, for as many as 3000 bins out of
    // 65536 points, and for a length of 1000, which is no power of two.
    EXPECT_FALSE (LowBinTransform (8192, 64).isWorthwhile());
    EXPECT_FALSE (LowBinTransform (65536, 3000).isWorthwhile());
    EXPECT_FALSE (LowBinTransform (1000, 4).isWorthwhile());
}
