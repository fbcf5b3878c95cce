// Oscillators, filters, instrument voices and effects of the sound-track synthesiser.
#include "datagen/synth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace synth {
namespace {

// Turns notes into samples and finishes the mix. Each voice asks spanOf for its range of frames,
// computes one sample per frame from local oscillator, filter and envelope state, and hands it to
// emit, which adds it to the dry bus and to whichever effect sends are present. The sends have to
// be filled before applyReverb and applyPingPongDelay read them and add their echoes to a bus.
// highPass and limit rewrite a whole bus in place. Noise is seeded from the note, so a voice does
// not depend on what was rendered before it.
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;
// Voices multiply a sample count by this instead of adding it up, so rounding errors do not pile
// up over a long note.
constexpr float sampleStep = 1.0f / sampleRate;
// Filters whose cutoff moves are retuned every this many samples.
constexpr int retuneInterval = 16;

// The samples a note touches: from its start to the end of its key plus tail.
struct Span {
    // Half-open range of frames: last is one past the final sample, and first == last means the
    // note is silent.
    size_t first = 0, last = 0;
};

// At 44,100 Hz a note at 2 s lasting 0.5 s with a 0.5 s tail covers frames 88,200 to 132,300. A
// negative start is moved to frame 0, while the end is still reckoned from the unmoved start.
Span spanOf(const Note& note, double tailSeconds, const Target& target)
{
    Span s;
    const size_t frames = target.dry->frames();
    s.first = static_cast<size_t>(std::llround(std::max(0.0, note.start) * sampleRate));
    const double end = note.start + note.length + tailSeconds;
    // Limiting to the dry bus keeps emit inside that buffer. The sends get no check of their own,
    // so they must be at least as long as the dry bus.
    s.last = std::min(frames, static_cast<size_t>(std::ceil(std::max(0.0, end) * sampleRate)));
    // A note starting beyond the end of the bus gets an empty span; otherwise last - first would
    // wrap round, being unsigned.
    if (s.first > s.last) s.first = s.last;
    return s;
}

struct PanGains {
    float left, right;
};

// Constant-power pan, normalised so the centre keeps unit gain on both sides.
PanGains panGains(float pan)
{
    // Pan -1..1 becomes an angle of 0 to a quarter turn. The centre gives cos(45°) * sqrt(2) = 1
    // on both sides, hard left gives about 1.414 and 0, and the squares of the gains add up to 2
    // throughout.
    const double angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * pi / 4.0;
    return {static_cast<float>(std::cos(angle) * std::sqrt(2.0)), static_cast<float>(std::sin(angle) * std::sqrt(2.0))};
}

// Adds rather than overwrites, so overlapping notes mix. The sends receive the mono average: a
// voice panned hard to one side feeds them about 0.707 of what it would from the centre.
inline void emit(const Target& target, size_t i, float left, float right)
{
    target.dry->left[i] += left;
    target.dry->right[i] += right;
    const float mono = 0.5f * (left + right);
    if (target.reverb) (*target.reverb)[i] += mono * target.reverbSend;
    if (target.delay) (*target.delay)[i] += mono * target.delaySend;
}

// Key envelope: linear attack, full while held, exponential release after.
inline float gate(float t, float length, float attack, float release)
{
    // The test for a positive attack avoids dividing by zero. If the key is let go during the
    // attack, the ramp goes on rising while the release pulls it down.
    float level = attack > 0.0f && t < attack ? t / attack : 1.0f;
    // release is a time constant, not a duration: the level falls to about 37% after each release
    // period and never quite reaches zero, so a caller's tail must span several of them.
    if (t > length) level *= std::exp(-(t - length) / release);
    return level;
}

inline float polyBlep(double t, double dt)
{
    if (t < dt) {
        t /= dt;
        return static_cast<float>(t + t - t * t - 1.0);
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return static_cast<float>(t * t + t + t + 1.0);
    }
    return 0.0f;
}

// Rounds down for negative values too, so -0.25 wraps to 0.75, where a cast to int would leave it
// negative.
inline double frac(double x) { return x - std::floor(x); }

// An exponential decay stepped once per sample: exp(-t / seconds) without exp.
struct Decay {
    // The factor assumes one call of next() per sample. A caller stepping it less often must
    // shorten the time constant to match, as renderPluck does.
    float value = 1.0f, factor;
    explicit Decay(float seconds) : factor(static_cast<float>(std::exp(-1.0 / (seconds * sampleRate)))) {}
    float next()
    {
        // Returns the value from before the step, so the first sample of a note gets the full 1.0.
        const float v = value;
        value *= factor;
        return v;
    }
};

// Close to linear for small inputs and bounded by ±1 for large ones. Voices multiply by a drive
// such as 1.5 before it and by the velocity after it, so velocity changes the loudness but not the
// amount of distortion.
inline float softClip(float x) { return std::tanh(x); }

// Six detuned square waves: the metallic core of hats and cymbals.
struct Metal {
    // These are frequencies in Hz, multiplied by the scale given to next(): at 1.55 the lowest
    // square runs at about 318 Hz and the highest at 1,240 Hz.
    static constexpr std::array<double, 6> ratios{205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    std::array<double, 6> phase{};
    float next(double scale)
    {
        float sum = 0.0f;
        for (size_t j = 0; j < ratios.size(); ++j) {
            phase[j] = frac(phase[j] + ratios[j] * scale / sampleRate);
            sum += phase[j] < 0.5 ? 1.0f : -1.0f;
        }
        // Six values of ±1 add up to at most ±6, so this brings the result back to -1..1.
        return sum * (1.0f / 6.0f);
    }
};

// Centres of the spectrum bins 110 and 206 of a 1024-point FFT at 44.1 kHz:
// the show's folds follow the energy there, so the hats ring at these.
constexpr float hatLowBandHz = 110.0f * sampleRate / 1024.0f;   // about 4.7 kHz
constexpr float hatHighBandHz = 206.0f * sampleRate / 1024.0f;  // about 8.9 kHz

} // namespace

// Fractional pitches are allowed, which the bends, vibrato and sweeps rely on: 69 gives 440 Hz, 57
// gives 220 Hz, and 0.5 more is a quarter tone up.
double midiToHz(double pitch) { return 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0); }

// Takes its phase in whole cycles, not radians: 0.25 is the positive peak. The phase may grow
// without being wrapped by the caller, as frac does that here.
float sineCycle(double phase)
{
    constexpr int size = 4096;
    // Built once, at the first call. The extra last entry repeats the start of the cycle, so that
    // index + 1 stays within the table when index is 4095.
    static const std::array<float, size + 1> table = [] {
        std::array<float, size + 1> t{};
        for (int i = 0; i <= size; ++i) t[i] = static_cast<float>(std::sin(twoPi * i / size));
        return t;
    }();
    const double position = frac(phase) * size;
    const int index = static_cast<int>(position);
    const float weight = static_cast<float>(position - index);
    return table[index] + (table[index + 1] - table[index]) * weight;
}

// Sets coefficients only and leaves the running signal state alone, so a voice can move the cutoff
// in the middle of a note. q divides, so it must not be zero.
void Svf::tune(float cutoffHz, float q)
{
    // The tangent below grows without bound towards half the sample rate. Stopping at 0.45 of the
    // rate (19,845 Hz at 44.1 kHz) keeps it near 6.3, however far a sweep or a high note pushes
    // the cutoff.
    const float limited = std::clamp(cutoffHz, 10.0f, 0.45f * sampleRate);
    g = static_cast<float>(std::tan(pi * limited / sampleRate));
    k = 1.0f / q;
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

float Oscillator::saw(double hz)
{
    const double dt = hz / sampleRate;
    // The ramp drops from 1 to -1 at the wrap, so the correction is subtracted. At phase 0 the raw
    // value is -1 and the correction -1, giving 0, the middle of the jump.
    const float value = static_cast<float>(2.0 * phase - 1.0) - polyBlep(phase, dt);
    phase += dt;
    // polyBlep needs the phase in 0..1. One subtraction is enough as long as hz stays below the
    // sample rate.
    if (phase >= 1.0) phase -= 1.0;
    return value;
}

float Oscillator::pulse(double hz, double width)
{
    const double dt = hz / sampleRate;
    // The wave jumps up at phase 0 and down at phase width, so the correction is added for the
    // first edge and subtracted for the second.
    float value = phase < width ? 1.0f : -1.0f;
    value += polyBlep(phase, dt);
    // Shifts the phase so that the falling edge lands on 0, where polyBlep expects a jump: with
    // width 0.3, phase 0.3 gives 1.0, which wraps to 0.
    double shifted = phase + 1.0 - width;
    if (shifted >= 1.0) shifted -= 1.0;
    value -= polyBlep(shifted, dt);
    phase += dt;
    if (phase >= 1.0) phase -= 1.0;
    return value;
}

// ---- drums ----------------------------------------------------------------

void renderKick(const Note& note, const Target& target)
{
    const Span span = spanOf(note, 0.7, target);
    const PanGains pan = panGains(note.pan);
    Noise noise(note.seed);
    Svf click;
    click.tune(3200.0f, 0.8f);
    const float decay = 0.26f + 0.16f * note.tone;
    double phase = 0.0;
    for (size_t i = span.first; i < span.last; ++i) {
        const float t = (i - span.first) * sampleStep;
        // The pitch drops from 212 Hz to about 118 Hz after 26 ms and settles towards 44 Hz. The
        // fast term gives the punch, the slower one a short glide.
        const double hz = 44.0 + 140.0 * std::exp(-t / 0.026) + 28.0 * std::exp(-t / 0.11);
        // As the pitch moves, the phase has to be summed step by step; hz * t would shift the
        // whole past of the wave whenever hz changed.
        phase += hz / sampleRate;
        // The ramp of 0.6 ms, some 26 samples, makes the body start from zero instead of with a
        // step.
        const float amp = std::min(1.0f, t / 0.0006f) * std::exp(-t / decay);
        click.run(noise.next());
        const float body = sineCycle(phase) * amp;
        const float x = softClip(1.5f * (body + 0.6f * click.band * std::exp(-t / 0.004f))) * note.velocity;
        emit(target, i, x * pan.left, x * pan.right);
    }
}

void renderSnare(const Note& note, const Target& target)
{
    const Span span = spanOf(note, 0.6, target);
    const PanGains pan = panGains(note.pan);
    Noise noise(note.seed);
    Svf body, air;
    body.tune(1900.0f, 0.8f);
    air.tune(5200.0f, 0.7f);
    const float decay = 0.11f + 0.12f * note.tone;
    double phaseA = 0.0, phaseB = 0.0;
    for (size_t i = span.first; i < span.last; ++i) {
        const float t = (i - span.first) * sampleStep;
        // Both tones start 35% sharp and fall together, which keeps the ratio between them: the
        // lower one goes from about 246 Hz to 182 Hz.
        const double bend = 1.0 + 0.35 * std::exp(-t / 0.012);
        phaseA += 182.0 * bend / sampleRate;
        phaseB += 329.0 * bend / sampleRate;
        const float tone = 0.6f * sineCycle(phaseA) * std::exp(-t / 0.07f) + 0.25f * sineCycle(phaseB) * std::exp(-t / 0.04f);
        const float n = noise.next();
        body.run(n);
        air.run(n);
        const float rattle = (1.1f * body.band + 0.45f * air.high) * std::exp(-t / decay);
        // The short ramp covers the noise as well as the tones here, and sits inside the clipper.
        const float x = softClip(1.3f * (tone + rattle) * std::min(1.0f, t / 0.0008f)) * note.velocity;
        emit(target, i, x * pan.left, x * pan.right);
    }
}

void renderClap(const Note& note, const Target& target)
{
    const Span span = spanOf(note, 0.7, target);
    // A separate seed for each side makes the two noises differ, which gives width, while the
    // result stays repeatable. Other stereo noise voices do the same with their own offsets.
    Noise noiseL(note.seed), noiseR(note.seed + 7919);
    Svf left, right;
    left.tune(1250.0f, 1.3f);
    right.tune(1350.0f, 1.3f);
    for (size_t i = span.first; i < span.last; ++i) {
        const float t = (i - span.first) * sampleStep;
        float env = 0.0f;
        // Three short bursts start at 0, 9.5 and 19 ms, and the longer tail follows at 28.5 ms,
        // where a fourth would come. The checks for a time of at least zero matter: before its
        // start an exponential decay would be above 1.
        for (int k = 0; k < 3; ++k) {
            const float tk = t - 0.0095f * k;
            if (tk >= 0.0f) env += std::exp(-tk / 0.0055f);
        }
        const float tail = t - 0.0285f;
        if (tail >= 0.0f) env += 0.85f * std::exp(-tail / (0.09f + 0.08f * note.tone));
        left.run(noiseL.next());
        right.run(noiseR.next());
        const float g = 1.9f * env * note.velocity;
        // Each side also gets 30% of the other, so the clap is wide without falling into two
        // separate sounds. note.pan has no part in it.
        emit(target, i, g * (0.7f * left.band + 0.3f * right.band), g * (0.3f * left.band + 0.7f * right.band));
    }
}

void renderHat(const Note& note, const Target& target, bool open)
{
    const float decay = open ? 0.2f + 0.15f * note.tone : 0.022f + 0.025f * note.tone;
    // Seven time constants bring the envelope below 0.1%, about -61 dB, so cutting the note there
    // is not heard.
    const Span span = spanOf(note, decay * 7.0f, target);
    const PanGains pan = panGains(note.pan);
    Noise noise(note.seed);
    Metal metal;
    Svf lowBand, highBand, air;
    lowBand.tune(hatLowBandHz, 4.0f);
    highBand.tune(hatHighBandHz, 4.0f);
    air.tune(7500.0f, 0.7f);
    Decay env(decay);
    // The seed picks one of four starting phases, so the sine partials of successive hats need not
    // line up.
    const double phaseStart = 0.25 * (note.seed % 4);
    for (size_t i = span.first; i < span.last; ++i) {
        const float t = (i - span.first) * sampleStep;
        const float source = 0.55f * metal.next(1.55) + 0.8f * noise.next();
        lowBand.run(source);
        highBand.run(source);
        air.run(source);
        // The filtered noise varies from moment to moment; these sines put a steady amount of
        // energy at the centre of both bands.
        const float partials = 0.12f * sineCycle(phaseStart + hatLowBandHz * t) + 0.12f * sineCycle(phaseStart + hatHighBandHz * t);
        const float x = (1.2f * lowBand.band + 1.4f * highBand.band + 0.45f * air.high + partials) * std::min(1.0f, t / 0.0005f) *
                        env.next() * note.velocity;
        emit(target, i, x * pan.left, x * pan.right);
    }
}

void renderCrash(const Note& note, const Target& target)
{
    const Span span = spanOf(note, 4.0, target);
    Noise noiseL(note.seed), noiseR(note.seed + 104729);
    Metal metal;
    Svf airL, airR, ring;
    airL.tune(4200.0f, 0.7f);
    airR.tune(4400.0f, 0.7f);
    ring.tune(hatHighBandHz, 1.5f);
    const float decay = 0.7f + 0.9f * note.tone;
    for (size_t i = span.first; i < span.last; ++i) {
        const float t = (i - span.first) * sampleStep;
        const float m = metal.next(2.1);
        // Both sides share the metal signal, which therefore sits in the middle, while the
        // separate noises spread around it.
        airL.run(noiseL.next() + 0.3f * m);
        airR.run(noiseR.next() + 0.3f * m);
        ring.run(m);
        // Two decays are added: an extra 0.6 at the strike that fades within a few tenths of a
        // second, over a long wash lasting longer as tone rises.
        const float env = std::min(1.0f, t / 0.001f) * (std::exp(-t / decay) + 0.6f * std::exp(-t / 0.06f));
        const float g = env * note.velocity;
        emit(target, i, g * (airL.high + 0.4f * ring.band), g * (airR.high + 0.4f * ring.band));
    }
}

void renderTom(const Note& note, const Target& target)
{
    const Span span = spanOf(note, 0.8, target);
    const PanGains pan = panGains(note.pan);
    Noise noise(note.seed);
    Svf skin;
    skin.tune(900.0f, 0.7f);
    const double hz = midiToHz(note.pitch);
    double phase = 0.0;
    for (size_t i = span.first; i < span.last; ++i) {
        const float t = (i - span.first) * sampleStep;
        // Starts 45% above the note's pitch and falls back with a 50 ms time constant: a 100 Hz
        // tom begins at 145 Hz.
        phase += hz * (1.0 + 0.45 * std::exp(-t / 0.05)) / sampleRate;
        skin.run(noise.next());
        const float x = softClip(1.3f * (sineCycle(phase) * std::exp(-t / 0.3f) + 0.3f * skin.low * std::exp(-t / 0.03f)) *
                                 std::min(1.0f, t / 0.0008f)) *
                        note.velocity;
        emit(target, i, x * pan.left, x * pan.right);
    }
}

// ---- transitions ------------------------------------------------------------

// Noise swept up through a resonant band while it swells; a rising tone under it.
void renderRiser(const Note& note, const Target& target)
{
    const Span span = spanOf(note, 0.0, target);
    Noise noiseL(note.seed), noiseR(note.seed + 31337);
    Svf left, right;
    Oscillator tone;
    const float length = static_cast<float>(note.length);
    for (size_t i = span.first; i < span.last; ++i) {
        const float t = (i - span.first) * sampleStep;
        // The end of the span is rounded up to a whole frame, so t can pass the length by a
        // fraction of a sample; the clamp keeps the sweep within its range.
        const float p = std::clamp(t / length, 0.0f, 1.0f);
        // True for the first sample as well, so the filters are tuned before they first run.
        if ((i - span.first) % retuneInterval == 0) {
            // An exponential sweep covers equal musical intervals in equal times: 250 Hz at the
            // start, 1,500 Hz halfway, 9,000 Hz at the end.
            const float cutoff = 250.0f * std::pow(36.0f, p);
            left.tune(cutoff, 2.2f);
            right.tune(cutoff * 1.06f, 2.2f);
        }
        left.run(noiseL.next());
        right.run(noiseR.next());
        // The tone climbs one octave in all but speeds up towards the end: halfway it has risen
        // only 3 semitones.
        const float rising = tone.saw(midiToHz(note.pitch + 12.0 * p * p)) * 0.12f * note.tone;
        // The swell is loudest at its end and the span has no tail, so the last 12 ms are ramped
        // down to avoid a click.
        const float fadeOut = std::min(1.0f, (length - t) / 0.012f);
        const float g = p * p * note.velocity * fadeOut;
        emit(target, i, g * (left.band + rising), g * (right.band + rising));
    }
}

void renderDownlifter(const Note& note, const Target& target)
{
    const Span span = spanOf(note, 0.0, target);
    Noise noiseL(note.seed), noiseR(note.seed + 4099);
    Svf left, right;
    const float length = static_cast<float>(note.length);
    for (size_t i = span.first; i < span.last; ++i) {
        const float t = (i - span.first) * sampleStep;
        const float p = std::clamp(t / length, 0.0f, 1.0f);
        if ((i - span.first) % retuneInterval == 0) {
            // Falls from 7,000 Hz to 200 Hz, passing about 1,180 Hz halfway.
            const float cutoff = 7000.0f * std::pow(1.0f / 35.0f, p);
            left.tune(cutoff, 1.8f);
            right.tune(cutoff * 1.05f, 1.8f);
        }
        left.run(noiseL.next());
        right.run(noiseR.next());
        // The squared fall reaches zero at the end of the note, which is why this span needs no
        // tail.
        const float g = (1.0f - p) * (1.0f - p) * std::min(1.0f, t / 0.004f) * note.velocity;
        emit(target, i, g * left.band, g * right.band);
    }
}

// A deep falling boom for the drops.
void renderImpact(const Note& note, const Target& target)
{
    const Span span = spanOf(note, 3.0, target);
    Noise noise(note.seed);
    Svf thud;
    thud.tune(700.0f, 0.7f);
    double phase = 0.0;
    for (size_t i = span.first; i < span.last; ++i) {
        const float t = (i - span.first) * sampleStep;
        // The pitch slides from 79 Hz down towards 31 Hz, summed step by step because it keeps
        // changing.
        phase += (31.0 + 48.0 * std::exp(-t / 0.16)) / sampleRate;
        thud.run(noise.next());
        const float x = softClip(1.4f * (sineCycle(phase) * std::exp(-t / 0.85f) + 0.6f * thud.low * std::exp(-t / 0.22f)) *
                                 std::min(1.0f, t / 0.001f)) *
                        note.velocity;
        emit(target, i, x, x);
    }
}

// A cymbal played backwards: it swells and stops dead at the end of the note.
void renderReverseCymbal(const Note& note, const Target& target)
{
    const Span span = spanOf(note, 0.0, target);
    Noise noiseL(note.seed), noiseR(note.seed + 65537);
    Metal metal;
    Svf airL, airR;
    airL.tune(3600.0f, 0.7f);
    airR.tune(3800.0f, 0.7f);
    const float length = static_cast<float>(note.length);
    for (size_t i = span.first; i < span.last; ++i) {
        const float t = (i - span.first) * sampleStep;
        const float m = metal.next(2.0);
        airL.run(noiseL.next() + 0.3f * m);
        airR.run(noiseR.next() + 0.3f * m);
        const float remaining = length - t;
        // The decay is measured backwards from the end and scales with the length: every note
        // starts at about 3% of its peak and grows towards 1, until the last 6 ms ramp it down.
        const float g = std::exp(-remaining / (0.28f * length)) * std::min(1.0f, remaining / 0.006f) * note.velocity;
        emit(target, i, g * airL.high, g * airR.high);
    }
}

// ---- tonal voices -------------------------------------------------------------

// Saw and square through a 24 dB low-pass that snaps open on each note, over a sine sub.
void renderBass(const Note& note, const Target& target)
{
    const Span span = spanOf(note, 0.25, target);
    const double hz = midiToHz(note.pitch);
    Oscillator saw, square;
    Svf first, second;
    const float base = 80.0f + 520.0f * note.tone;
    const float snap = note.velocity > 0.0f ? 2.6f : 0.0f;
    double subPhase = 0.0;
    const float length = static_cast<float>(note.length);
    for (size_t i = span.first; i < span.last; ++i) {
        const size_t n = i - span.first;
        const float t = n * sampleStep;
        if (n % retuneInterval == 0) {
            const float cutoff = base * (1.0f + snap * std::exp(-t / 0.09f));
            // Two filters in series, the second fed by the first's low output, add their slopes.
            // Both need the same cutoff at each retuning.
            first.tune(cutoff, 0.9f);
            second.tune(cutoff, 0.6f);
        }
        subPhase += hz / sampleRate;
        first.run(saw.saw(hz) + 0.45f * square.pulse(hz, 0.5));
        second.run(first.low);
        // The sine runs at the note's own pitch, not an octave below, and bypasses the filters, so
        // the low end stays firm when the cutoff closes. The gate is applied after the clipper, so
        // the release does not change the tone.
        const float x = softClip(1.1f * (0.75f * second.low + 0.85f * sineCycle(subPhase))) *
                        gate(t, length, 0.003f, 0.035f) * note.velocity;
        emit(target, i, x, x);
    }
}

// Three detuned saws spread left, centre and right, darkened by a slowly breathing low-pass.
void renderPad(const Note& note, const Target& target)
{
    const float attack = std::max(0.05f, note.attack);
    const float release = 1.1f;
    // Four release constants leave the pad under 2% of its level when the span ends.
    const Span span = spanOf(note, release * 4.0, target);
    const double hz = midiToHz(note.pitch);
    Noise noise(note.seed);
    std::array<Oscillator, 3> oscs;
    // Maps -1..1 to the 0..1 that saw works with. Starting phases drawn from the seed keep the
    // three saws from beginning in step, which would sound as a peak at the attack.
    for (auto& o : oscs) o.phase = 0.5 + 0.5 * noise.next();
    // Detuning by -9 and +8 cents: at 220 Hz the outer saws run at about 218.9 and 221.0 Hz,
    // beating slowly against the centre one.
    const std::array<double, 3> detune{std::pow(2.0, -9.0 / 1200.0), 1.0, std::pow(2.0, 8.0 / 1200.0)};
    Svf left, right;
    const float base = 260.0f + 2600.0f * note.tone;
    const float length = static_cast<float>(note.length);
    for (size_t i = span.first; i < span.last; ++i) {
        const size_t n = i - span.first;
        const float t = n * sampleStep;
        if (n % retuneInterval == 0) {
            // The movement follows the track's time and not the note's, so the notes of a chord
            // open and close together. One cycle takes about 11 s.
            const double absolute = note.start + t;
            const float breathe = 1.0f + 0.3f * sineCycle(0.09 * absolute);
            left.tune(base * breathe, 0.8f);
            right.tune(base * breathe * 1.04f, 0.8f);
        }
        const float a = oscs[0].saw(hz * detune[0]);
        const float b = oscs[1].saw(hz * detune[1]);
        const float c = oscs[2].saw(hz * detune[2]);
        left.run(a + 0.55f * b);
        right.run(c + 0.55f * b);
        const float g = gate(t, length, attack, release) * note.velocity;
        emit(target, i, g * left.low, g * right.low);
    }
}

// A resonant plucked saw for the arpeggios.
void renderPluck(const Note& note, const Target& target)
{
    const Span span = spanOf(note, 0.45, target);
    const PanGains pan = panGains(note.pan);
    const double hz = midiToHz(note.pitch);
    Oscillator saw, square;
    Svf filter;
    const float length = static_cast<float>(note.length);
    // The sweep is stepped once every 8 samples, so its time constant is divided by 8 to stay 0.11
    // s in real time. This number and the 8 in the loop must change together.
    Decay sweep(0.11f / 8.0f), body(0.24f);
    for (size_t i = span.first; i < span.last; ++i) {
        const size_t n = i - span.first;
        const float t = n * sampleStep;
        // With tone at 1 the cutoff falls from 5,980 Hz towards 780 Hz; with tone at 0 it stays at
        // 180 Hz.
        if (n % 8 == 0) filter.tune(180.0f + 600.0f * note.tone + 5200.0f * note.tone * sweep.next(), 2.4f);
        filter.run(0.7f * saw.saw(hz) + 0.45f * square.pulse(hz, 0.3));
        const float x = filter.low * body.next() * gate(t, length, 0.002f, 0.06f) * note.velocity;
        emit(target, i, x * pan.left, x * pan.right);
    }
}

// Two detuned saws (one per side) and a square an octave down, with a bend into
// each note and a vibrato that grows while it is held.
void renderLead(const Note& note, const Target& target)
{
    const Span span = spanOf(note, 1.0, target);
    Oscillator a, b, sub;
    Svf left, right;
    const float base = 700.0f + 2600.0f * note.tone;
    const float length = static_cast<float>(note.length);
    for (size_t i = span.first; i < span.last; ++i) {
        const size_t n = i - span.first;
        const float t = n * sampleStep;
        if (n % retuneInterval == 0) {
            const float cutoff = base * (1.0f + 1.3f * std::exp(-t / 0.22f));
            left.tune(cutoff, 1.1f);
            right.tune(cutoff * 1.03f, 1.1f);
        }
        // No vibrato for the first 0.25 s, then it grows to its full ±0.16 semitone at 0.75 s.
        const double vibrato = 0.16 * std::clamp((t - 0.25) / 0.5, 0.0, 1.0) * sineCycle(5.2 * t);
        // Worked out for every sample, unlike the cutoff, so the pitch moves without steps. The
        // note begins 0.4 semitone flat.
        const double hz = midiToHz(note.pitch - 0.4 * std::exp(-t / 0.025) + vibrato);
        const float s = 0.35f * sub.pulse(0.5 * hz, 0.5);
        left.run(a.saw(hz * 1.0035) + s);
        right.run(b.saw(hz * 0.9965) + s);
        float env = gate(t, length, 0.012f, 0.22f);
        // A held note sinks from full level towards 78%, which leaves an accent at the start.
        env *= 0.78f + 0.22f * std::exp(-t / 0.3f);
        const float g = env * note.velocity;
        emit(target, i, g * left.low, g * right.low);
    }
}

// Frequency-modulated bell with an inharmonic modulator.
void renderBell(const Note& note, const Target& target)
{
    const Span span = spanOf(note, 5.0, target);
    const PanGains pan = panGains(note.pan);
    const double hz = midiToHz(note.pitch);
    // Divided by 2π because sineCycle counts in cycles: the modulation reaches 1.2 to 3.4 radians
    // for tone from 0 to 1.
    const float depth = (1.2f + 2.2f * note.tone) / static_cast<float>(twoPi);
    const float length = static_cast<float>(note.length);
    Decay brightness(0.45f), shimmerDecay(0.7f), ringDecay(2.1f);
    for (size_t i = span.first; i < span.last; ++i) {
        const float t = (i - span.first) * sampleStep;
        // The pitch is constant, so hz * t can serve as the phase. The modulation dies away faster
        // (0.45 s) than the ring (2.1 s), so the bell turns from bright to nearly a pure sine.
        const float ring = sineCycle(hz * t + depth * brightness.next() * sineCycle(3.5 * hz * t));
        const float shimmer = 0.22f * sineCycle(2.0 * hz * t + 0.25) * shimmerDecay.next();
        float env = std::min(1.0f, t / 0.0015f) * ringDecay.next();
        // The bell rings on for 2.5 s after the key ends and is then damped, to about 0.2% by the
        // end of the 5 s tail.
        if (t > length + 2.5f) env *= std::exp(-(t - length - 2.5f) / 0.4f);
        const float x = (ring + shimmer) * env * note.velocity;
        emit(target, i, x * pan.left, x * pan.right);
    }
}

// An electric-piano tone: a softly modulated sine with a short tine and a stereo tremolo.
void renderPiano(const Note& note, const Target& target)
{
    const Span span = spanOf(note, 1.6, target);
    const PanGains pan = panGains(note.pan);
    const double hz = midiToHz(note.pitch);
    // The tine sounds seven times above the note, so it is left out where it would near half the
    // sample rate and fold back: pitch 96 (2,093 Hz) keeps it, 97 (2,217 Hz) does not.
    const bool tine = hz * 7.0 < 15000.0;
    const float length = static_cast<float>(note.length);
    const float depth = static_cast<float>((0.6 + 1.1 * note.tone) / twoPi);
    Decay brightness(0.45f), body(1.8f), tineDecay(0.03f);
    for (size_t i = span.first; i < span.last; ++i) {
        const float t = (i - span.first) * sampleStep;
        float x = sineCycle(hz * t + depth * brightness.next() * sineCycle(hz * t)) * body.next();
        if (tine) x += 0.07f * sineCycle(7.0 * hz * t) * tineDecay.next();
        x *= gate(t, length, 0.002f, 0.35f) * note.velocity;
        // Runs on track time, so the notes of a chord sway together. With opposite signs on the
        // two sides, the mono send of a centred note stays free of the tremolo.
        const float tremolo = 0.22f * sineCycle(2.8 * (note.start + t));
        emit(target, i, x * pan.left * (1.0f + tremolo), x * pan.right * (1.0f - tremolo));
    }
}

// A low, slowly filtered drone of two detuned saws and a sine.
void renderDrone(const Note& note, const Target& target)
{
    const float attack = std::max(0.1f, note.attack);
    const Span span = spanOf(note, 8.0, target);
    const double hz = midiToHz(note.pitch);
    Oscillator a, b;
    Svf left, right;
    double phase = 0.0;
    const float length = static_cast<float>(note.length);
    for (size_t i = span.first; i < span.last; ++i) {
        const size_t n = i - span.first;
        const float t = n * sampleStep;
        if (n % retuneInterval == 0) {
            // Swings between 20 and 300 Hz over 20 s. The sine added below is not filtered and so
            // holds the pitch when the saws are almost shut out.
            const float cutoff = 160.0f + 140.0f * sineCycle(0.05 * (note.start + t));
            left.tune(cutoff, 1.4f);
            right.tune(cutoff * 1.1f, 1.4f);
        }
        phase += hz / sampleRate;
        left.run(a.saw(hz * 1.002));
        right.run(b.saw(hz * 0.998));
        const float sine = 0.6f * sineCycle(phase);
        const float g = gate(t, length, attack, 1.6f) * note.velocity;
        emit(target, i, g * (left.low + sine), g * (right.low + sine));
    }
}

// Wind: noise through slowly wandering resonant bands, one per side.
void renderWind(const Note& note, const Target& target)
{
    const float attack = std::max(0.1f, note.attack);
    const Span span = spanOf(note, 8.0, target);
    Noise noiseL(note.seed), noiseR(note.seed + 271);
    Svf left, right;
    const float length = static_cast<float>(note.length);
    for (size_t i = span.first; i < span.last; ++i) {
        const size_t n = i - span.first;
        const float t = n * sampleStep;
        if (n % retuneInterval == 0) {
            const double absolute = note.start + t;
            // The pitch sets the middle of the band, which wanders 14 semitones either way. The
            // sides take about 23 s and 27 s per cycle, so they keep drifting apart and together.
            left.tune(static_cast<float>(midiToHz(note.pitch + 14.0 * sineCycle(0.043 * absolute))), 3.5f);
            right.tune(static_cast<float>(midiToHz(note.pitch + 14.0 * sineCycle(0.037 * absolute + 0.3))), 3.5f);
        }
        left.run(noiseL.next());
        right.run(noiseR.next());
        const float g = gate(t, length, attack, 1.6f) * note.velocity;
        emit(target, i, g * left.band, g * right.band);
    }
}

// ---- effects -------------------------------------------------------------------

namespace {

// A delay line feeding back into itself. With damping 0 and feedback 0.8, a single 1 comes out as
// 1, 0.8, 0.64 at intervals of the line's length. The feedback must stay below 1 for the echoes to
// die away, and the length must not be zero.
struct Comb {
    std::vector<float> line;
    size_t pos = 0;
    float store = 0.0f;
    explicit Comb(size_t length) : line(length, 0.0f) {}
    float run(float x, float feedback, float damping)
    {
        const float out = line[pos];
        // Smooths what is fed back, so each trip round the line loses more treble, as in a room.
        // Damping of 0 turns this off.
        store = out * (1.0f - damping) + store * damping;
        line[pos] = x + store * feedback;
        if (++pos == line.size()) pos = 0;
        return out;
    }
};

struct AllPass {
    std::vector<float> line;
    size_t pos = 0;
    explicit AllPass(size_t length) : line(length, 0.0f) {}
    float run(float x)
    {
        const float delayed = line[pos];
        line[pos] = x + delayed * 0.5f;
        if (++pos == line.size()) pos = 0;
        return delayed - x;
    }
};

struct ReverbChannel {
    std::vector<Comb> combs;
    std::vector<AllPass> allPasses;
    explicit ReverbChannel(size_t spread)
    {
        // Lengths are in samples, about 25 to 37 ms at 44.1 kHz. They differ so that the echoes do
        // not gather into one repeating period.
        for (size_t length : {1116u, 1188u, 1277u, 1356u, 1422u, 1491u, 1557u, 1617u}) combs.emplace_back(length + spread);
        for (size_t length : {556u, 441u, 341u, 225u}) allPasses.emplace_back(length + spread);
    }
    float run(float x, float feedback, float damping)
    {
        float sum = 0.0f;
        // The combs run side by side on the same input and are summed; the stages after them run
        // one after another on that sum.
        for (Comb& c : combs) sum += c.run(x, feedback, damping);
        for (AllPass& a : allPasses) sum = a.run(sum);
        return sum;
    }
};

} // namespace

void applyReverb(const std::vector<float>& send, StereoBus& out, float roomSize, float damping, float level)
{
    constexpr size_t stereoSpread = 23;
    // Makes up for the build-up in the combs: at a roomSize of 0.84, a steady input grows to 8 /
    // (1 - 0.84) = 50 times its level.
    constexpr float inputGain = 0.015f;
    const size_t predelay = static_cast<size_t>(0.022 * sampleRate);
    // The right side's lines are 23 samples longer, so the same mono input gives each ear a
    // different tail.
    ReverbChannel left(0), right(stereoSpread);
    Svf lowCut, highCut;
    lowCut.tune(180.0f, 0.7f);
    highCut.tune(5500.0f, 0.7f);
    const size_t frames = std::min(send.size(), out.frames());
    for (size_t i = 0; i < frames; ++i) {
        // The first 970 or so frames read silence, which sets the tail back by 22 ms and keeps the
        // unsigned subtraction from wrapping.
        const float x = i >= predelay ? send[i - predelay] : 0.0f;
        lowCut.run(x);
        highCut.run(lowCut.high);
        const float in = highCut.low * inputGain;
        const float l = left.run(in, roomSize, damping);
        const float r = right.run(in, roomSize, damping);
        out.left[i] += l * level;
        out.right[i] += r * level;
    }
}

void applyPingPongDelay(const std::vector<float>& send, StereoBus& out, double delaySeconds, float feedback, float level)
{
    // At least one sample, since the loop reads the lines before testing for their end.
    const size_t length = std::max<size_t>(1, static_cast<size_t>(std::llround(delaySeconds * sampleRate)));
    std::vector<float> lineL(length, 0.0f), lineR(length, 0.0f);
    Svf darkL, darkR;
    darkL.tune(3200.0f, 0.6f);
    darkR.tune(3200.0f, 0.6f);
    size_t pos = 0;
    const size_t frames = std::min(send.size(), out.frames());
    for (size_t i = 0; i < frames; ++i) {
        const float l = lineL[pos];
        const float r = lineR[pos];
        darkL.run(l);
        darkR.run(r);
        // The send enters on the left only, and each line feeds the other. Echoes come left after
        // one delay, right after two at feedback strength, left after three at feedback squared,
        // duller at each crossing.
        lineL[pos] = send[i] + darkR.low * feedback;
        lineR[pos] = darkL.low * feedback;
        if (++pos == length) pos = 0;
        out.left[i] += l * level;
        out.right[i] += r * level;
    }
}

void highPass(StereoBus& bus, float cutoffHz)
{
    Svf left, right;
    // This q gives the flattest response, with no bump at the cutoff.
    left.tune(cutoffHz, 0.7071f);
    right.tune(cutoffHz, 0.7071f);
    for (size_t i = 0; i < bus.frames(); ++i) {
        left.run(bus.left[i]);
        right.run(bus.right[i]);
        bus.left[i] = left.high;
        bus.right[i] = right.high;
    }
}

// Works out a gain for every frame in three passes and then applies it. The later passes can only
// lower the gain, so the ceiling set by the first one still holds. Both times must be greater than
// zero.
void limit(StereoBus& bus, float ceiling, double attackSeconds, double releaseSeconds)
{
    const size_t frames = bus.frames();
    std::vector<float> gain(frames, 1.0f);
    for (size_t i = 0; i < frames; ++i) {
        // The louder side sets one gain for both, so the stereo image does not shift: a peak of
        // 1.0 under a ceiling of 0.8 gives 0.8.
        const float peak = std::max(std::fabs(bus.left[i]), std::fabs(bus.right[i]));
        if (peak > ceiling) gain[i] = ceiling / peak;
    }
    // Recover slowly after each reduction ...
    const float recovery = static_cast<float>(1.0 - std::exp(-1.0 / (releaseSeconds * sampleRate)));
    // Needs ascending order, as each gain builds on the one before it. The distance to 1 shrinks
    // to about 37% over each release time.
    for (size_t i = 1; i < frames; ++i) gain[i] = std::min(gain[i], gain[i - 1] + (1.0f - gain[i - 1]) * recovery);
    // ... and lean into each one ahead of time, so no reduction is a step.
    const float slope = static_cast<float>(1.0 / (attackSeconds * sampleRate));
    // Runs backwards so that the gain starts falling before a peak arrives. The attack time is
    // that of a fall from 1 to 0: with 5 ms, a drop to 0.8 starts about 1 ms ahead. The loop ends
    // with i at 1, and a bus of no or one frame skips it.
    for (size_t i = frames; i-- > 1;) gain[i - 1] = std::min(gain[i - 1], gain[i] + slope);
    for (size_t i = 0; i < frames; ++i) {
        bus.left[i] *= gain[i];
        bus.right[i] *= gain[i];
    }
}

} // namespace synth
