// The sound-track synthesiser's building blocks: buses, oscillators, filters,
// noise, the instrument voices that render one note into a bus, and the
// effects (reverb, ping-pong delay, limiter) of the mix.
//  - Everything is deterministic: noise comes from generators seeded by the
//    caller, and a voice's output depends only on its note and its seed.
//  - Voices clip their work to the bus: a note that starts or rings past the
//    end of the bus is cut there; a note before sample 0 is not allowed.
//  - Levels are linear (1.0 = full scale); pan runs from -1 (left) to 1 (right).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace synth {

constexpr int sampleRate = 44100;

// A stereo signal of a fixed number of frames.
struct StereoBus {
    std::vector<float> left, right;
    explicit StereoBus(size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    size_t frames() const { return left.size(); }
};

// Where a voice writes: its dry signal, and sends to the reverb and the delay.
struct Target {
    StereoBus* dry = nullptr;
    std::vector<float>* reverb = nullptr;
    std::vector<float>* delay = nullptr;
    float reverbSend = 0.0f;
    float delaySend = 0.0f;
};

// One note of any instrument. `pitch` is a MIDI note number (69 = 440 Hz);
// `tone` is an instrument-specific brightness from 0 (dark) to 1 (bright).
struct Note {
    double start = 0.0;   // seconds
    double length = 0.0;  // seconds the key is held
    double pitch = 60.0;
    float velocity = 1.0f;
    float pan = 0.0f;
    float tone = 0.5f;
    float attack = 0.0f;  // seconds, for the voices that swell in (pads, drones, wind)
    uint32_t seed = 1;
};

double midiToHz(double pitch);

// White noise from a seeded xorshift generator, values in [-1, 1).
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) { if (state == 0) state = 1; }
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(static_cast<int32_t>(state)) * (1.0f / 2147483648.0f);
    }
};

// sin(2 pi phase) from a table, phase in cycles (any real value).
float sineCycle(double phase);

// Topology-preserving state-variable filter (two poles).
struct Svf {
    float g = 0, k = 1, a1 = 0, a2 = 0, a3 = 0, ic1 = 0, ic2 = 0;
    float low = 0, band = 0, high = 0;
    void tune(float cutoffHz, float q);
    void run(float x)
    {
        const float v3 = x - ic2;
        const float v1 = a1 * ic1 + a2 * v3;
        const float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        low = v2;
        band = v1;
        high = x - k * v1 - v2;
    }
};

// Band-limited saw and pulse (polyBLEP); phase in cycles.
struct Oscillator {
    double phase = 0.0;
    float saw(double hz);
    float pulse(double hz, double width);
};

// Instrument voices: each adds one note to its target.
void renderKick(const Note& note, const Target& target);
void renderSnare(const Note& note, const Target& target);
void renderClap(const Note& note, const Target& target);
void renderHat(const Note& note, const Target& target, bool open);
void renderCrash(const Note& note, const Target& target);
void renderTom(const Note& note, const Target& target);
void renderRiser(const Note& note, const Target& target);
void renderDownlifter(const Note& note, const Target& target);
void renderImpact(const Note& note, const Target& target);
void renderReverseCymbal(const Note& note, const Target& target);
void renderBass(const Note& note, const Target& target);
void renderPad(const Note& note, const Target& target);
void renderPluck(const Note& note, const Target& target);
void renderLead(const Note& note, const Target& target);
void renderBell(const Note& note, const Target& target);
void renderPiano(const Note& note, const Target& target);
void renderDrone(const Note& note, const Target& target);
void renderWind(const Note& note, const Target& target);

// A dark hall (parallel combs and series all-passes per channel) fed by a mono
// send; adds its output times level to out.
void applyReverb(const std::vector<float>& send, StereoBus& out, float roomSize, float damping, float level);
// A ping-pong delay fed by a mono send, the repeats darkening as they fade;
// adds its output times level to out.
void applyPingPongDelay(const std::vector<float>& send, StereoBus& out, double delaySeconds, float feedback, float level);
// Second-order high-pass on both channels (removes rumble and offset).
void highPass(StereoBus& bus, float cutoffHz);
// Look-ahead peak limiter: no sample leaves above ceiling.
void limit(StereoBus& bus, float ceiling, double attackSeconds, double releaseSeconds);

} // namespace synth
