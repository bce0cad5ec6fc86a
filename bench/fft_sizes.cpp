// Real-only forward FFT through juce::dsp::FFT (the engine the analysis uses) against scipy.fft.rfft
// on float32 input, for sizes 2^10 .. 2^17, in one run. Also checks the transform against a
// double-precision reference from numpy.
#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace
{
constexpr int firstOrder = 10;
constexpr int lastOrder = 17;

// Keeps the work per size roughly level: 2^25 / 1024 = 32,768 transforms at the smallest size and
// 2^25 / 131,072 = 256 at the largest. The floor of 40 would matter only above the present range.
// The script uses the same formula, so change both together.
int iterationsFor (int n) { return std::max (40, (1 << 25) / n); }

// Returns the mean time per transform of the fastest of five batches, which leaves out batches
// slowed by other load.
double secondsPerTransform (juce::dsp::FFT& fft, const std::vector<float>& input)
{
    const int n = fft.getSize();
    // The real-only transform works in place and needs 2n floats: n real samples go in, and
    // interleaved real and imaginary pairs come out.
    std::vector<float> buffer ((size_t) (2 * n));
    const int iterations = iterationsFor (n);
    double best = 1e30;
    // Reading one output value into a volatile keeps the compiler from dropping transforms whose
    // results are otherwise unused.
    volatile float sink = 0.0f;

    for (int repeat = 0; repeat < 5; ++repeat)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < iterations; ++i)
        {
            // The previous transform overwrote the buffer, so the input has to be restored each
            // time, inside the timed loop.
            std::copy (input.begin(), input.end(), buffer.begin());
            fft.performRealOnlyForwardTransform (buffer.data(), true);
            sink = sink + buffer[2];
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min (best, elapsed.count() / iterations);
    }
    return best;
}

// For each order it reads the input file, writes the double-precision spectrum and prints the
// order with the best seconds per transform. One rfft call runs before timing, so first-use set-up
// is not counted.
const char* referenceScript = R"PY(
import sys, timeit, numpy as np, scipy.fft
folder = sys.argv[1]
for order in range(int(sys.argv[2]), int(sys.argv[3]) + 1):
    n = 1 << order
    x = np.fromfile(f"{folder}/input-{order}.f32", dtype=np.float32)
    exact = np.fft.rfft(x.astype(np.float64))
    exact.astype(np.complex128).tofile(f"{folder}/exact-{order}.c128")
    iterations = max(40, (1 << 25) // n)
    scipy.fft.rfft(x)
    best = min(timeit.repeat(lambda: scipy.fft.rfft(x), number=iterations, repeat=5)) / iterations
    print(order, repr(best), flush=True)
)PY";
} // namespace

int main()
{
    const auto folder = juce::File::createTempFile ("zolv-fft-bench");
    folder.createDirectory();
    // A fixed seed gives the same inputs in each run of the program.
    std::mt19937 random (12345);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::map<int, std::vector<float>> inputs;

    for (int order = firstOrder; order <= lastOrder; ++order)
    {
        std::vector<float> x ((size_t) (1 << order));
        for (auto& v : x)
            v = uniform (random);
        // The script builds the same name from the order, so the two must change together. The
        // samples are also kept in memory, so both libraries transform identical data.
        folder.getChildFile ("input-" + juce::String (order) + ".f32").replaceWithData (x.data(), x.size() * sizeof (float));
        inputs[order] = std::move (x);
    }

    const auto script = folder.getChildFile ("reference.py");
    script.replaceWithText (referenceScript);

    juce::ChildProcess python;
    std::map<int, double> scipySeconds;
    if (python.start (juce::StringArray { "/usr/bin/python3", script.getFullPathName(), folder.getFullPathName(),
                                          juce::String (firstOrder), juce::String (lastOrder) }))
    {
        // This returns once the script has closed its output, so the spectra it wrote are complete
        // before the loop below loads them.
        const auto output = python.readAllProcessOutput();
        for (const auto& line : juce::StringArray::fromLines (output))
        {
            auto parts = juce::StringArray::fromTokens (line.trim(), " ", "");
            // A result line has two fields, the order and the seconds; lines with another number
            // of fields are ignored.
            if (parts.size() == 2)
                scipySeconds[parts[0].getIntValue()] = parts[1].getDoubleValue();
        }
    }

    std::printf ("real-only forward FFT, float32; time per transform (copy-in included for JUCE)\n");
    std::printf ("%6s %8s %12s %12s %10s %12s\n", "order", "N", "juce_us", "scipy_us", "scipy/juce", "max_rel_err");
    bool allAccurate = true;

    for (int order = firstOrder; order <= lastOrder; ++order)
    {
        juce::dsp::FFT fft (order);
        const auto& x = inputs[order];
        const double juceSeconds = secondsPerTransform (fft, x);

        // accuracy against numpy's double-precision rfft of the same float input
        double maxError = -1.0;
        juce::MemoryBlock exact;
        if (folder.getChildFile ("exact-" + juce::String (order) + ".c128").loadFileAsData (exact))
        {
            const int n = 1 << order;
            std::vector<float> buffer ((size_t) (2 * n));
            std::copy (x.begin(), x.end(), buffer.begin());
            fft.performRealOnlyForwardTransform (buffer.data(), true);
            const auto* reference = static_cast<const double*> (exact.getData());
            double peak = 0.0, error = 0.0;
            // A real input of n samples has n / 2 + 1 distinct bins, 513 for n = 1024. Both arrays
            // hold bin k at 2k (real) and 2k + 1 (imaginary), so they can be compared directly.
            for (int k = 0; k <= n / 2; ++k)
            {
                peak = std::max (peak, std::hypot (reference[2 * k], reference[2 * k + 1]));
                error = std::max (error, std::hypot (buffer[(size_t) (2 * k)] - reference[2 * k],
                                                     buffer[(size_t) (2 * k + 1)] - reference[2 * k + 1]));
            }
            // The largest error is divided by the largest bin, not by its own bin, so near-empty
            // bins don't dominate. A peak of 100 with an error of 0.0005 gives 5e-6, which passes
            // the 1e-5 limit.
            maxError = error / std::max (peak, 1e-30);
            allAccurate = allAccurate && maxError < 1e-5;
        }

        const auto found = scipySeconds.find (order);
        // Zero means that no scipy time was read for this order; the ratio is then printed as 0.
        const double reference = found != scipySeconds.end() ? found->second : 0.0;
        std::printf ("%6d %8d %12.3f %12.3f %10.2f %12.2e\n", order, 1 << order, juceSeconds * 1e6,
                     reference * 1e6, reference > 0.0 ? reference / juceSeconds : 0.0, maxError);
    }

    folder.deleteRecursively();
    std::printf ("accuracy within float tolerance (1e-5 of the peak bin): %s\n", allAccurate ? "yes" : "NO");
    return allAccurate ? 0 : 1;
}
