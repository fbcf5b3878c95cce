// The show's sound track: a dark, melancholic electronic piece in D minor at
// 120 BPM whose sections follow the picture's timeline, synthesised note by
// note (datagen/synth.h), mixed, limited and encoded with libvorbisenc.
#include "datagen/soundtrack.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

#include "datagen/synth.h"

namespace {

using synth::Note;
using synth::StereoBus;

// ---- time grid: 120 BPM in 4/4, bar n starts at 2n seconds ----------------------

constexpr double barSeconds = 2.0;
// One step lasts 0.125 s and an eighth 0.25 s. Patterns below count sixteen steps to a bar, while
// the melodies count eight eighths.
constexpr double stepSeconds = barSeconds / 16.0;  // sixteenth notes
constexpr double eighthSeconds = barSeconds / 8.0;

// Start time in seconds of a step within a bar. The step may be fractional, which the
// thirty-second rolls use: at(64, 12.5) is 128 + 1.5625 = 129.5625 s.
double at(int bar, double step = 0.0) { return bar * barSeconds + step * stepSeconds; }

// ---- sections, by first bar, following the picture -------------------------------

constexpr int buildBar = 9;        // 18 s: slow camera cuts
constexpr int heartbeatBar = 13;   // 26 s: a soft pulse under the build
constexpr int grooveBar = 21;      // 42 s: the layers split, the groove enters
constexpr int clapBar = 25;        // 50 s
constexpr int fullDrumsBar = 29;   // 58 s: film grain and full drums
constexpr int mainBar = 37;        // 74 s: the picture beats on the odd seconds
constexpr int birdsBar = 48;       // 96 s: the flock crosses
constexpr int breakdownBar = 55;   // 110 s: the dust rises
constexpr int dropBar = 65;        // 130 s
constexpr int creditsBar = 75;     // 150 s: credits
constexpr int birdsEndBar = 78;    // 156 s
constexpr int climaxBar = 86;      // 172 s: zoom stack and the red pictures
constexpr int endingBar = 91;      // 182 s: the last chord
// The chord list must supply exactly this many bars, because composeScore indexes it for each bar
// up to this count.
constexpr int barCount = 94;       // 188 s

// The fade begins one bar after the last chord is struck at 182 s and reaches zero at silentFrom,
// 0.8 s before the last bar ends.
constexpr double fadeOutStart = 184.0;
constexpr double silentFrom = 187.2;

// The end bar is exclusive, so adjacent sections can share a boundary constant without
// overlapping.
bool inRange(int bar, int first, int end) { return bar >= first && bar < end; }
bool grooving(int bar)
{
    // True for bars 29-54, 65-74 and 86-90. The lighter groove of bars 21-28 is left out, so the
    // drum writers handle it in branches of their own.
    return inRange(bar, fullDrumsBar, breakdownBar) || inRange(bar, dropBar, creditsBar) || inRange(bar, climaxBar, endingBar);
}

// ---- harmony ------------------------------------------------------------------------

enum ChordName { Dm, Bbmaj7, F, C, Gm7, Asus4, A };

struct Chord {
    // The order matters to leadVoices, which penalises a missing first or second tone far more
    // than a later one. Values are 0 to 11, with C as 0.
    std::vector<int> tones;  // pitch classes, root first, then the third (or the suspension)
    int bass;                // MIDI note of the bass
};

const Chord& chordInfo(ChordName name)
{
    // The rows must stay in the order of ChordName, since the enum value is the index. The table
    // is built on the first call and lives until the program ends, so the returned references stay
    // valid.
    static const std::array<Chord, 7> chords{{
        {{2, 5, 9}, 38},       // D minor
        {{10, 2, 5, 9}, 34},   // B flat major seventh
        {{5, 9, 0}, 41},       // F major
        {{0, 4, 7}, 36},       // C major
        {{7, 10, 2, 5}, 43},   // G minor seventh
        {{9, 2, 4}, 33},       // A suspended fourth
        {{9, 1, 4}, 33},       // A major (the raised leading tone)
    }};
    return chords[name];
}

using Voicing = std::array<int, 4>;

bool hasPitchClass(const Chord& chord, int pitch)
{
    // The double modulo also folds negative pitches into 0 to 11: -3 % 12 is -3 in C++, and adding
    // 12 gives 9.
    return std::find(chord.tones.begin(), chord.tones.end(), ((pitch % 12) + 12) % 12) != chord.tones.end();
}

// The four-voice voicing of a chord nearest to the previous one: the smallest
// total movement, no clusters, root and third present, kept around middle C.
Voicing leadVoices(const Chord& chord, const Voicing& previous)
{
    // The search tries each ascending set of four chord tones between these MIDI notes. The centre
    // only breaks near ties, as its weight is small beside that of movement.
    constexpr int lowest = 52, highest = 74, centre = 63;
    std::vector<int> notes;
    for (int p = lowest; p <= highest; ++p)
        if (hasPitchClass(chord, p)) notes.push_back(p);
    // Falling back to the previous voicing keeps the result defined if no combination passes the
    // spacing rules.
    Voicing best = previous;
    double bestScore = 1e9;
    const size_t n = notes.size();
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
            for (size_t c = b + 1; c < n; ++c)
                for (size_t d = c + 1; d < n; ++d) {
                    const Voicing v{notes[a], notes[b], notes[c], notes[d]};
                    // Neighbouring voices stay at least two semitones apart, which rules out
                    // clusters. The lowest gap may reach an octave, the two upper gaps at most
                    // nine semitones.
                    if (v[1] - v[0] < 2 || v[1] - v[0] > 12 || v[2] - v[1] < 2 || v[2] - v[1] > 9 || v[3] - v[2] < 2 ||
                        v[3] - v[2] > 9)
                        continue;
                    double score = 0.0;
                    int covered = 0;
                    for (size_t t = 0; t < chord.tones.size(); ++t) {
                        // A plain modulo is enough here because the candidates start at 52 and so
                        // are never negative.
                        const bool present = std::any_of(v.begin(), v.end(), [&](int p) { return p % 12 == chord.tones[t]; });
                        if (present) ++covered;
                        else score += t < 2 ? 100.0 : 3.0;
                    }
                    // Movement is the sum over the four voices. Inside the 23-note range it cannot
                    // exceed 4 x 22 = 88, so the penalty of 100 for a missing root or third
                    // outweighs it.
                    for (int k = 0; k < 4; ++k) score += std::abs(v[k] - previous[k]);
                    // Half a point per semitone that the average pitch lies from 63, which stops
                    // the voicings from drifting up or down over many chord changes.
                    score += 0.5 * std::abs((v[0] + v[1] + v[2] + v[3]) / 4.0 - centre);
                    // The strict comparison keeps the first of equal candidates, so the choice
                    // depends on nothing but the chord and the previous voicing.
                    if (score < bestScore) {
                        bestScore = score;
                        best = v;
                    }
                }
    return best;
}

// The chord of every bar.
std::vector<ChordName> chordsPerBar()
{
    // Both eight-bar progressions end on Asus4 and then A, so the suspension resolves and leads
    // back to D minor.
    const std::vector<ChordName> slow{Dm, Dm, Bbmaj7, Bbmaj7, Gm7, Gm7, Asus4, A};
    const std::vector<ChordName> main{Dm, Bbmaj7, F, C, Gm7, Bbmaj7, Asus4, A};
    // The parts are appended in playing order. Their lengths must add up to barCount, and changing
    // one shifts the harmony of the bars after it away from the section constants.
    std::vector<ChordName> bars;
    auto append = [&](const std::vector<ChordName>& part) { bars.insert(bars.end(), part.begin(), part.end()); };
    append(slow);                                                       // 0-7 intro
    append(slow);                                                       // 8-15 intro and build
    append({Dm, Dm, Bbmaj7, Gm7, A});                                   // 16-20 build, ends on the dominant
    append(main);                                                       // 21-28 groove
    append(main);                                                       // 29-36 full drums
    append(main);                                                       // 37-44 main
    append(main);                                                       // 45-52
    append({Gm7, A});                                                   // 53-54
    append({Dm, Dm, Bbmaj7, Bbmaj7, F, F, Gm7, Gm7, Asus4, A});         // 55-64 breakdown
    append(main);                                                       // 65-72 drop
    append({Gm7, A});                                                   // 73-74, a deceptive turn into ...
    append({Bbmaj7, Bbmaj7, F, F, Gm7, Gm7, Dm, Dm, Bbmaj7, C, A});     // 75-85 credits
    append({Dm, Bbmaj7, F, C, A});                                      // 86-90 climax
    append({Dm, Dm, Dm});                                               // 91-93 ending
    return bars;
}

// ---- the motif: eight bars in eighth notes over the main progression ---------------

struct MotifNote {
    // The bar and the eighth are relative to the start of the melody, the pitch is a MIDI note and
    // the last number is the length in eighths.
    int bar, eighth, pitch, eighths;
};

// The lengths within each bar add up to eight eighths, so the line has no rests. Bar 1, for
// example, is 5 + 1 + 1 + 1.
constexpr std::array<MotifNote, 31> motif{{
    {0, 0, 81, 3}, {0, 3, 79, 1}, {0, 4, 77, 2}, {0, 6, 76, 2},  // A G F E  over Dm
    {1, 0, 74, 5}, {1, 5, 77, 1}, {1, 6, 74, 1}, {1, 7, 72, 1},  // D ... F D C  over Bb
    {2, 0, 81, 3}, {2, 3, 79, 1}, {2, 4, 77, 2}, {2, 6, 72, 2},  // A G F C  over F
    {3, 0, 76, 4}, {3, 4, 74, 2}, {3, 6, 72, 1}, {3, 7, 74, 1},  // E D C D  over C
    {4, 0, 82, 3}, {4, 3, 81, 1}, {4, 4, 79, 2}, {4, 6, 74, 2},  // Bb A G D  over Gm
    {5, 0, 77, 4}, {5, 4, 79, 1}, {5, 5, 77, 1}, {5, 6, 74, 2},  // F G F D  over Bb
    {6, 0, 76, 3}, {6, 3, 74, 1}, {6, 4, 76, 2}, {6, 6, 81, 2},  // E D E A  over Asus4
    {7, 0, 79, 2}, {7, 2, 76, 2}, {7, 4, 73, 4},                 // G E C#   over A
}};

// The calm melody of the credits, over bars 75-85.
constexpr std::array<MotifNote, 23> creditsMelody{{
    {0, 0, 74, 6}, {0, 6, 72, 2}, {1, 0, 74, 4}, {1, 4, 77, 4},
    {2, 0, 72, 6}, {2, 6, 69, 2}, {3, 0, 72, 4}, {3, 4, 76, 4},
    {4, 0, 74, 6}, {4, 6, 70, 2}, {5, 0, 74, 4}, {5, 4, 77, 2}, {5, 6, 79, 2},
    {6, 0, 81, 6}, {6, 6, 77, 2}, {7, 0, 76, 4}, {7, 4, 74, 4},
    {8, 0, 74, 4}, {8, 4, 77, 4}, {9, 0, 79, 4}, {9, 4, 76, 4},
    {10, 0, 76, 4}, {10, 4, 73, 4},
}};

// A harmony note under a melody note: the nearest chord tone a third or a fourth below.
int harmonyBelow(int pitch, const Chord& chord)
{
    // The smallest interval wins. Under A (81) in D minor, 78 is not a chord tone but 77 is, so
    // the result is 77.
    for (int interval : {3, 4, 5})
        if (hasPitchClass(chord, pitch - interval)) return pitch - interval;
    // Without a chord tone in reach the harmony is a plain minor third. E (76) over D minor finds
    // nothing at 73, 72 or 71 and gets 73.
    return pitch - 3;
}

// ---- the score ------------------------------------------------------------------

enum class Voice {
    // Percussion comes first and must end with ReverseCymbal, because isPercussion compares
    // positions in this list. That test also decides which thread renders a voice, so a new voice
    // has to go on the right side.
    Kick, Snare, Clap, ClosedHat, OpenHat, Crash, Tom, Riser, Downlifter, Impact, ReverseCymbal,
    Bass, Pad, Pluck, Lead, Bell, Piano, Drone, Wind,
};

bool isPercussion(Voice v) { return v <= Voice::ReverseCymbal; }

struct Event {
    Voice voice;
    Note note;
};

// The composition before any sound is made. Chords and voicings hold one entry per bar and must be
// filled before the add functions run. Events are stored in the order they are added, not by time.
struct Score {
    std::vector<Event> events;
    std::vector<ChordName> chords;
    std::vector<Voicing> voicings;
    // Events get consecutive seeds in the order they are added, so inserting one changes the seeds
    // of those added after it.
    uint32_t nextSeed = 1;

    // Returns the stored note so that the caller can set further fields, such as the attack. The
    // reference is good only until the next add, because the vector may then move its elements.
    Note& add(Voice voice, double start, double length, double pitch, float velocity, float tone = 0.5f, float pan = 0.0f)
    {
        Note n;
        n.start = start;
        n.length = length;
        n.pitch = pitch;
        n.velocity = velocity;
        n.tone = tone;
        n.pan = pan;
        n.seed = nextSeed++;
        events.push_back({voice, n});
        return events.back().note;
    }
    // The clamp lets callers pass a bar computed from a time without checking it against the ends
    // of the track.
    const Chord& chord(int bar) const { return chordInfo(chords[std::clamp(bar, 0, barCount - 1)]); }
};

// A value that moves linearly across a range of bars.
float ramp(int bar, int first, int last, float from, float to)
{
    // A range of one bar or less would divide by zero below, so it yields the end value.
    if (last <= first) return to;
    // Clamping holds the end values outside the range. For bar 17 in 13 to 20, p is 4/7, so 0.4 to
    // 0.6 gives about 0.514.
    const float p = std::clamp(static_cast<float>(bar - first) / static_cast<float>(last - first), 0.0f, 1.0f);
    return from + (to - from) * p;
}

// ---- drums ----

void addKicks(Score& s)
{
    // The first matching branch decides a bar's pattern. Bars that match none, such as the intro
    // and most of the breakdown, have no kick.
    for (int bar = 0; bar < barCount; ++bar) {
        if (inRange(bar, heartbeatBar, grooveBar)) {  // a heartbeat under the build
            s.add(Voice::Kick, at(bar), 0.1, 0, ramp(bar, heartbeatBar, grooveBar - 1, 0.4f, 0.6f), 0.1f);
            // The second beat of the pair follows three steps, or 0.375 s, after the first, and is
            // quieter.
            s.add(Voice::Kick, at(bar, 3), 0.1, 0, ramp(bar, heartbeatBar, grooveBar - 1, 0.25f, 0.4f), 0.05f);
        } else if (inRange(bar, grooveBar, fullDrumsBar)) {
            s.add(Voice::Kick, at(bar), 0.1, 0, 0.95f, 0.5f);
            // The last bar before the full drums drops its second kick, leaving the half bar to
            // the tom fill.
            if (bar != fullDrumsBar - 1) s.add(Voice::Kick, at(bar, 10), 0.1, 0, 0.75f, 0.4f);
        } else if (grooving(bar)) {
            // Bars 36, 54 and 74 close a section. They keep only the downbeat kick, because
            // addSnares puts a roll or tom fill in their second half.
            const bool fillBar = bar == mainBar - 1 || bar == breakdownBar - 1 || bar == creditsBar - 1;
            s.add(Voice::Kick, at(bar), 0.1, 0, 1.0f, 0.6f);
            if (fillBar) continue;
            s.add(Voice::Kick, at(bar, 10), 0.1, 0, 0.85f, 0.5f);
            // The extra kicks build a four-bar cycle: even bars have steps 0 and 10, odd bars add
            // step 3, and bars such as 31 also add step 14.
            if (bar % 2 == 1) s.add(Voice::Kick, at(bar, 3), 0.1, 0, 0.55f, 0.3f);
            if (bar % 4 == 3) s.add(Voice::Kick, at(bar, 14), 0.1, 0, 0.6f, 0.3f);
        } else if (bar == dropBar - 2 || bar == climaxBar - 2) {  // four on the floor into the drop
            // The velocity climbs by 0.04 per beat: 0.55, 0.59, 0.63, 0.67. The next bar then
            // starts at 0.7.
            for (int step = 0; step < 16; step += 4) s.add(Voice::Kick, at(bar, step), 0.1, 0, 0.55f + 0.04f * step / 4, 0.4f);
        } else if (bar == dropBar - 1 || bar == climaxBar - 1) {  // then eighths
            for (int step = 0; step < 16; step += 2) s.add(Voice::Kick, at(bar, step), 0.1, 0, 0.7f + 0.03f * step / 2, 0.3f);
        } else if (inRange(bar, creditsBar, climaxBar - 2)) {  // a soft pulse under the credits
            s.add(Voice::Kick, at(bar), 0.1, 0, 0.5f, 0.1f);
        } else if (bar == endingBar) {
            s.add(Voice::Kick, at(bar), 0.1, 0, 1.0f, 1.0f);
        }
    }
}

// A snare roll over one bar: eighths, sixteenths or thirty-seconds, growing louder.
void addRoll(Score& s, int bar, double fromStep, double everySteps, float from, float to)
{
    // Hits fill the rest of the bar and stop before the next downbeat. From step 12 at half steps
    // there are (16 - 12) / 0.5 = 8, the last at step 15.5.
    const int hits = static_cast<int>((16.0 - fromStep) / everySteps);
    for (int i = 0; i < hits; ++i) {
        // The last hit reaches the full target velocity. A roll of one hit takes that velocity
        // directly, which avoids dividing by zero.
        const float p = hits > 1 ? static_cast<float>(i) / (hits - 1) : 1.0f;
        s.add(Voice::Snare, at(bar, fromStep + i * everySteps), 0.1, 0, from + (to - from) * p, 0.2f);
    }
}

void addTomFill(Score& s, int bar)
{
    // Pairs of step and MIDI pitch. The fill falls in pitch through the second half of the bar and
    // closes with four consecutive sixteenths.
    const std::array<std::pair<int, int>, 6> hits{{{8, 52}, {10, 50}, {12, 47}, {13, 47}, {14, 43}, {15, 40}}};
    float pan = -0.4f;
    for (auto [step, pitch] : hits) {
        s.add(Voice::Tom, at(bar, step), 0.1, pitch, 0.7f, 0.5f, pan);
        // Six hits starting at -0.4 and moving by 0.16 carry the fill from left to right, ending
        // at 0.4.
        pan += 0.16f;
    }
}

void addSnares(Score& s)
{
    for (int bar = 0; bar < barCount; ++bar) {
        // Stops one bar short of the full drums, as bar 28 belongs to the tom fill and its own
        // snare.
        if (inRange(bar, clapBar, fullDrumsBar - 1)) s.add(Voice::Clap, at(bar, 8), 0.1, 0, 0.35f, 0.3f);
        if (grooving(bar)) {
            // The backbeat falls once a bar, on step 8, which gives the groove a half-time feel at
            // 120 BPM. The clap below is layered on the same instant.
            s.add(Voice::Snare, at(bar, 8), 0.1, 0, 0.85f, 0.6f);
            s.add(Voice::Clap, at(bar, 8), 0.1, 0, 0.55f, 0.6f);
            // Very quiet ghost notes, on step 15 of odd bars and step 5 of every fourth bar, keep
            // the pattern from repeating each bar.
            if (bar % 2 == 1) s.add(Voice::Snare, at(bar, 15), 0.1, 0, 0.16f, 0.1f);
            if (bar % 4 == 2) s.add(Voice::Snare, at(bar, 5), 0.1, 0, 0.12f, 0.1f);
        }
    }
    // Rolls and fills into the section boundaries.
    addRoll(s, grooveBar - 2, 0, 2, 0.15f, 0.4f);
    addRoll(s, grooveBar - 1, 0, 1, 0.4f, 0.9f);
    addTomFill(s, fullDrumsBar - 1);
    // Bar 28 is not a grooving bar, so the loop above gave it no snare on step 8 and it is added
    // here.
    s.add(Voice::Snare, at(fullDrumsBar - 1, 8), 0.1, 0, 0.6f, 0.5f);
    addRoll(s, mainBar - 1, 8, 1, 0.35f, 0.95f);
    addTomFill(s, breakdownBar - 1);
    addRoll(s, dropBar - 2, 0, 2, 0.2f, 0.45f);
    addRoll(s, dropBar - 1, 0, 1, 0.45f, 0.8f);
    // The thirty-seconds lie on top of the sixteenth roll from the line before, so steps 12 to 15
    // are struck twice and the last beat is denser and louder.
    addRoll(s, dropBar - 1, 12, 0.5, 0.8f, 1.0f);
    addTomFill(s, creditsBar - 1);
    addRoll(s, climaxBar - 2, 0, 2, 0.2f, 0.45f);
    addRoll(s, climaxBar - 1, 0, 1, 0.45f, 0.85f);
    addRoll(s, climaxBar - 1, 12, 0.5, 0.85f, 1.0f);
    addRoll(s, endingBar - 1, 12, 1, 0.5f, 0.9f);
}

void addHats(Score& s)
{
    // Indexed by step modulo 4, so the loudest hit is the eighth between two beats.
    constexpr std::array<float, 4> sixteenthAccents{0.42f, 0.2f, 0.62f, 0.26f};
    for (int bar = grooveBar; bar < endingBar; ++bar) {
        // These are the grooving bars without 29-36. The first full-drum section therefore keeps
        // closed hats throughout and the open ones are held back for the main part.
        const bool main = inRange(bar, mainBar, breakdownBar) || inRange(bar, dropBar, creditsBar) || inRange(bar, climaxBar, endingBar);
        if (grooving(bar)) {
            for (int step = 0; step < 16; ++step) {
                // On steps 6 and 14 the open hat replaces the closed one rather than sounding with
                // it.
                const bool open = main && (step == 6 || step == 14);
                if (open) s.add(Voice::OpenHat, at(bar, step), 0.1, 0, 0.5f, 0.35f, -0.2f);
                else s.add(Voice::ClosedHat, at(bar, step), 0.1, 0, sixteenthAccents[step % 4], step % 4 == 2 ? 0.6f : 0.25f, 0.2f);
            }
        } else if (inRange(bar, grooveBar, fullDrumsBar)) {
            for (int step = 0; step < 16; step += 2) s.add(Voice::ClosedHat, at(bar, step), 0.1, 0, step % 4 == 2 ? 0.5f : 0.3f, 0.4f, 0.2f);
        } else if (inRange(bar, breakdownBar, dropBar)) {
            // In the last two bars before the drop the hats double from eighths to sixteenths,
            // alongside the snare rolls.
            const bool rising = bar >= dropBar - 2;
            for (int step = 0; step < 16; step += rising ? 1 : 2)
                s.add(Voice::ClosedHat, at(bar, step), 0.1, 0, step % 4 == 2 ? 0.4f : 0.24f, 0.35f, 0.2f);
            if (!rising) s.add(Voice::OpenHat, at(bar, 12), 0.1, 0, 0.3f, 0.5f, -0.2f);
        } else {  // credits: a quiet ticking keeps the folds turning
            // Bars 84 and 85 double the ticking in the same way ahead of the climax.
            const bool rising = bar >= climaxBar - 2;
            for (int step = 0; step < 16; step += rising ? 1 : 2)
                s.add(Voice::ClosedHat, at(bar, step), 0.1, 0, step % 4 == 2 ? 0.34f : 0.2f, 0.3f, 0.2f);
        }
    }
}

void addCymbalsAndTransitions(Score& s)
{
    // Bar 45 is where the main progression starts its second pass, so the crash marks a repeat
    // rather than a new section.
    for (int bar : {grooveBar, fullDrumsBar, mainBar, 45, dropBar, climaxBar, endingBar}) s.add(Voice::Crash, at(bar), 0.1, 0, 0.9f, 0.8f);
    for (int bar : {breakdownBar, creditsBar, 88}) s.add(Voice::Crash, at(bar), 0.1, 0, 0.55f, 0.5f);
    s.add(Voice::Impact, at(buildBar), 0.1, 0, 0.45f);
    for (int bar : {grooveBar, mainBar, dropBar, climaxBar}) s.add(Voice::Impact, at(bar), 0.1, 0, 0.8f);
    s.add(Voice::Impact, at(endingBar), 0.1, 0, 1.0f);
    // Risers end on the downbeat they lead to.
    s.add(Voice::Riser, at(grooveBar - 4), 8.0, 50, 0.8f, 1.0f);
    // Start bar and length have to be changed together: two bars before bar 37 is 70 s, and 4 s
    // later is the downbeat at 74 s.
    s.add(Voice::Riser, at(mainBar - 2), 4.0, 55, 0.7f, 1.0f);
    s.add(Voice::Riser, at(dropBar - 4), 8.0, 50, 0.9f, 1.0f);
    s.add(Voice::Riser, at(climaxBar - 4), 8.0, 50, 1.0f, 1.0f);
    // Each swell starts one bar early and lasts exactly that bar, so it peaks into the section's
    // first beat. The one for bar 9 runs from 16 to 18 s.
    for (int bar : {buildBar, fullDrumsBar, creditsBar, endingBar}) s.add(Voice::ReverseCymbal, at(bar) - 2.0, 2.0, 0, 0.8f);
    s.add(Voice::Downlifter, at(breakdownBar), 4.0, 0, 0.8f);
    s.add(Voice::Downlifter, at(creditsBar), 4.0, 0, 0.6f);
}

// ---- bass ----

void addBass(Score& s)
{
    struct Hit {
        // The start step, the length in steps and the semitones above the root, where 12 is the
        // octave and 7 the fifth.
        int step, steps, interval;
    };
    constexpr std::array<Hit, 7> groove{{{0, 3, 0}, {3, 2, 0}, {6, 2, 12}, {8, 2, 0}, {10, 3, 0}, {13, 1, 12}, {14, 2, 7}}};
    constexpr std::array<Hit, 4> sparse{{{0, 3, 0}, {6, 2, 0}, {10, 3, 0}, {14, 2, 7}}};
    for (int bar = 0; bar < barCount; ++bar) {
        const int root = s.chord(bar).bass;
        // Plays a pattern on the bar's root. Hits that start at or after lastStep are left out, so
        // passing 8 silences the second half of the bar. Notes last 0.9 of their written length,
        // which separates neighbours.
        auto play = [&](const auto& pattern, float tone, float velocity, int lastStep = 16) {
            for (const Hit& h : pattern)
                if (h.step < lastStep) s.add(Voice::Bass, at(bar, h.step), h.steps * stepSeconds * 0.9, root + h.interval, velocity, tone);
        };
        const bool fillBar = bar == mainBar - 1 || bar == breakdownBar - 1 || bar == creditsBar - 1;
        if (inRange(bar, heartbeatBar, grooveBar)) {
            s.add(Voice::Bass, at(bar), barSeconds * 0.95, root, 0.5f, 0.05f);
        } else if (inRange(bar, grooveBar, fullDrumsBar)) {
            play(sparse, 0.25f, 0.8f, bar == fullDrumsBar - 1 ? 8 : 16);
        } else if (inRange(bar, fullDrumsBar, breakdownBar)) {
            play(groove, bar >= mainBar ? 0.38f : 0.3f, 0.85f, fillBar ? 8 : 16);
        } else if (inRange(bar, breakdownBar + 4, dropBar - 1)) {
            // Starts four bars into the breakdown, so bars 55 to 58 have no bass before it returns
            // as long, dull notes.
            s.add(Voice::Bass, at(bar), barSeconds * 0.95, root, 0.6f, 0.08f);
        } else if (bar == dropBar - 1 || bar == climaxBar - 1) {
            // Repeated eighths on the root, doubling the kicks of the same bar. The tone opens
            // from 0.15 at step 0 to 0.43 at step 14.
            for (int step = 0; step < 16; step += 2) s.add(Voice::Bass, at(bar, step), eighthSeconds * 0.8, root, 0.8f, 0.15f + 0.02f * step);
        } else if (inRange(bar, dropBar, creditsBar) || inRange(bar, climaxBar, endingBar)) {
            for (int step = 0; step < 16; step += 2) {
                const int interval = step == 6 || step == 14 ? 12 : 0;
                // The octave jumps land on steps 6 and 14, together with the open hats. In bar 74
                // the second half stays empty for the tom fill.
                if (!(fillBar && step >= 8)) s.add(Voice::Bass, at(bar, step), eighthSeconds * 0.8, root + interval, 0.85f, 0.45f);
            }
        } else if (inRange(bar, creditsBar, climaxBar - 1)) {
            s.add(Voice::Bass, at(bar), barSeconds * 0.95, root, 0.55f, 0.06f);
        } else if (bar == endingBar) {
            // Three seconds is longer than a bar, so the final root rings on into the fade.
            s.add(Voice::Bass, at(bar), 3.0, root, 0.9f, 0.1f);
        }
    }
}

// ---- pads and arpeggios ----

struct PadStyle {
    // The attack is in seconds. addPads also compares it to tell whether two bars may share one
    // held chord.
    float tone, velocity, attack;
};

PadStyle padStyle(int bar)
{
    // The tone opens over the whole nine-bar intro while the velocity settles within the first
    // four bars. Bar 0 alone swells in over 5 s, so the track starts from almost nothing.
    if (bar < buildBar) return {ramp(bar, 0, buildBar - 1, 0.12f, 0.28f), ramp(bar, 0, 3, 0.095f, 0.125f), bar == 0 ? 5.0f : 1.2f};
    if (bar < grooveBar) return {ramp(bar, buildBar, grooveBar - 1, 0.28f, 0.45f), ramp(bar, buildBar, grooveBar - 1, 0.12f, 0.09f), 0.8f};
    if (bar < mainBar) return {0.35f, 0.07f, 0.3f};
    if (bar < breakdownBar) return {0.4f, 0.07f, 0.3f};
    if (bar < dropBar) return {0.55f, 0.1f, 1.0f};
    if (bar < creditsBar) return {0.5f, 0.075f, 0.3f};
    if (bar < climaxBar) return {0.3f, 0.085f, 1.0f};
    if (bar < endingBar) return {0.65f, 0.085f, 0.3f};
    return {0.4f, 0.1f, 0.05f};
}

void addPads(Score& s)
{
    int bar = 0;
    while (bar < endingBar) {
        int end = bar + 1;  // hold the chord while it and the section style last
        // Repeated chords become one long note instead of being struck again each bar. Bars 2 and
        // 3 share a 4 s pad, but bar 0 stays apart from bar 1 despite the same chord, because
        // their attacks differ. The style of the first bar applies to the whole note.
        while (end < endingBar && s.chords[end] == s.chords[bar] && padStyle(end).attack == padStyle(bar).attack &&
               end != buildBar && end != grooveBar)
            ++end;
        const PadStyle style = padStyle(bar);
        for (int pitch : s.voicings[bar]) s.add(Voice::Pad, at(bar), (end - bar) * barSeconds, pitch, style.velocity, style.tone).attack = style.attack;
        bar = end;
    }
    const PadStyle last = padStyle(endingBar);
    for (int pitch : s.voicings[endingBar]) s.add(Voice::Pad, at(endingBar), 2.5, pitch, last.velocity, last.tone).attack = last.attack;
    // An extra low D below the four voices, whose range ends at 52, gives the last chord more
    // weight.
    s.add(Voice::Pad, at(endingBar), 2.5, 50, last.velocity, last.tone).attack = last.attack;
}

void addArpeggios(Score& s)
{
    // Both patterns hold indices into the five-note pool below, so their values must stay between
    // 0 and 4.
    constexpr std::array<int, 8> upDown{0, 1, 2, 3, 4, 3, 2, 1};
    constexpr std::array<int, 8> woven{0, 2, 1, 3, 2, 4, 3, 1};
    for (int bar = buildBar; bar < endingBar; ++bar) {
        const Voicing& v = s.voicings[bar];
        // The four pad voices an octave up, plus the second voice two octaves up as the top note.
        // The arpeggio thus follows the voice leading of the pads.
        const std::array<int, 5> pool{v[0] + 12, v[1] + 12, v[2] + 12, v[3] + 12, v[1] + 24};
        int every = 1;
        float tone = 0.5f, velocity = 0.13f;
        if (bar < grooveBar) {
            every = 2;
            // The plucks enter almost closed in bar 9 and brighten steadily until the groove
            // starts.
            tone = ramp(bar, buildBar, grooveBar - 1, 0.03f, 0.6f);
            velocity = ramp(bar, buildBar, grooveBar - 1, 0.08f, 0.15f);
        } else if (bar < mainBar) {
            tone = 0.45f;
        } else if (bar < breakdownBar) {
            tone = 0.5f;
            velocity = 0.11f;
        } else if (bar < dropBar) {
            every = 2;
            tone = ramp(bar, breakdownBar, dropBar - 1, 0.2f, 0.6f);
            velocity = 0.09f;
        } else if (bar < creditsBar) {
            tone = 0.62f;
            velocity = 0.11f;
        } else if (bar < climaxBar) {
            // The credits have no plucks; the broken piano chords of addCredits take over that
            // part.
            continue;
        } else {
            tone = 0.72f;
            velocity = 0.12f;
        }
        const auto& pattern = bar >= mainBar && bar % 2 == 1 ? woven : upDown;
        // Here step is the position in the bar and k counts the notes played. At sixteenths the
        // eight-note pattern runs twice a bar, at eighths once, and the notes alternate between
        // left and right.
        for (int step = 0, k = 0; step < 16; step += every, ++k)
            s.add(Voice::Pluck, at(bar, step), every * stepSeconds * 0.9, pool[pattern[k % 8]], velocity * (step % 4 == 0 ? 1.0f : 0.8f), tone,
                  k % 2 == 0 ? -0.35f : 0.35f);
    }
}

// ---- melody ----

void addMotif(Score& s, Voice voice, int firstBar, int fromMotifBar, int toMotifBar, int transpose, float velocity, float tone,
              double stretch = 1.0, bool harmony = false)
{
    for (const MotifNote& m : motif) {
        // Selects motif bars from fromMotifBar up to but not including toMotifBar.
        if (m.bar < fromMotifBar || m.bar >= toMotifBar) continue;
        // Subtracting fromMotifBar puts the first selected bar at firstBar. In the breakdown with
        // stretch 2, the note at bar 1, eighth 5 starts at 110 + 13 x 0.25 x 2 = 116.5 s.
        const double start = at(firstBar) + ((m.bar - fromMotifBar) * 8 + m.eighth) * eighthSeconds * stretch;
        const double length = m.eighths * eighthSeconds * stretch * 0.92;
        s.add(voice, start, length, m.pitch + transpose, velocity, tone, voice == Voice::Bell ? 0.25f : 0.0f);
        if (harmony) {
            // The chord is looked up from the note's real time rather than its motif bar, so the
            // harmony follows the score's progression even where the motif is shifted or
            // stretched.
            const int bar = static_cast<int>(start / barSeconds);
            // The harmony is found at the written pitch and transposed afterwards. That stays in
            // the chord because the harmonised calls transpose by whole octaves.
            s.add(voice, start, length, harmonyBelow(m.pitch, s.chord(bar)) + transpose, velocity * 0.45f, tone);
        }
    }
}

void addLead(Score& s)
{
    addMotif(s, Voice::Lead, mainBar, 0, 8, -12, 0.2f, 0.35f);
    addMotif(s, Voice::Lead, mainBar + 8, 0, 8, -12, 0.2f, 0.42f);
    addMotif(s, Voice::Bell, mainBar + 8, 0, 8, 0, 0.05f, 0.3f);
    addMotif(s, Voice::Lead, dropBar, 0, 8, -12, 0.2f, 0.55f, 1.0, true);
    // The same line an octave higher and much quieter brightens the lead without replacing it.
    addMotif(s, Voice::Lead, dropBar, 0, 8, 0, 0.08f, 0.45f);
    addMotif(s, Voice::Lead, climaxBar, 0, 4, -12, 0.21f, 0.65f, 1.0, true);
    addMotif(s, Voice::Lead, climaxBar, 0, 4, 0, 0.09f, 0.55f);
    // The climax goes from C straight to A, so after motif bars 0 to 3 its fifth bar takes motif
    // bar 7, the one written over A.
    addMotif(s, Voice::Lead, climaxBar + 4, 7, 8, -12, 0.21f, 0.65f);
    addMotif(s, Voice::Lead, climaxBar + 4, 7, 8, 0, 0.09f, 0.55f);
    s.add(Voice::Lead, at(endingBar), 2.2, 62, 0.21f, 0.5f);
    s.add(Voice::Lead, at(endingBar), 2.2, 74, 0.08f, 0.45f);
}

void addBells(Score& s)
{
    struct Ring {
        // Seconds from the start of the track, not bars, so these notes do not move when the
        // section constants change.
        double time;
        int pitch;
        float velocity;
    };
    // The intro: a few notes, then the motif's head; the group word (7 s) and the
    // title (9 s) each arrive on a bell.
    constexpr std::array<Ring, 16> intro{{
        {3.0, 69, 0.07f}, {5.0, 74, 0.08f}, {7.0, 81, 0.15f}, {7.5, 77, 0.07f}, {9.0, 74, 0.14f}, {9.0, 86, 0.07f},
        {10.0, 77, 0.07f}, {10.5, 79, 0.07f}, {11.0, 74, 0.08f}, {13.0, 76, 0.08f}, {13.5, 74, 0.06f}, {14.0, 73, 0.09f},
        {16.0, 81, 0.11f}, {16.75, 79, 0.07f}, {17.0, 77, 0.09f}, {17.5, 76, 0.08f},
    }};
    // Odd pitches go to the right and even ones to the left, which spreads the notes without a pan
    // value in the table.
    for (const Ring& r : intro) s.add(Voice::Bell, r.time, 1.0, r.pitch, 1.3f * r.velocity, 0.35f, r.pitch % 2 ? 0.3f : -0.3f);
    // Through the build, one note on every other bar: the top of the chord.
    for (int bar = buildBar + 1; bar < grooveBar; bar += 2) s.add(Voice::Bell, at(bar), 1.0, s.voicings[bar][3] + 12, 0.06f, 0.3f, -0.25f);
    // The breakdown sings the motif at half speed, then its close at full speed.
    addMotif(s, Voice::Bell, breakdownBar, 0, 4, 0, 0.12f, 0.4f, 2.0);
    addMotif(s, Voice::Piano, breakdownBar, 0, 4, -12, 0.2f, 0.3f, 2.0);
    // Four motif bars at half speed fill bars 55 to 62, so the last two motif bars begin right
    // after them in bar 63, over the Asus4 and A they were written for.
    addMotif(s, Voice::Bell, dropBar - 2, 6, 8, 0, 0.12f, 0.4f);
    addMotif(s, Voice::Piano, dropBar - 2, 6, 8, -12, 0.2f, 0.3f);
    // The last chord.
    s.add(Voice::Bell, at(endingBar), 1.0, 74, 0.12f, 0.3f, -0.2f);
    s.add(Voice::Bell, at(endingBar), 1.0, 81, 0.08f, 0.3f, 0.2f);
}

// The birds: short high chirps of the chord, scattered across the stereo field.
void addBirds(Score& s)
{
    // The fixed seed gives the same chirps on each run. Adding or reordering calls to next()
    // changes the notes and positions that follow.
    synth::Noise chance(2024);
    for (int bar = birdsBar; bar < birdsEndBar; ++bar) {
        const Voicing& v = s.voicings[bar];
        // Even bars have three chirps from step 12 and odd bars two from step 5, so the calls do
        // not settle on the beat.
        const int calls = bar % 2 == 0 ? 3 : 2;
        const int firstStep = bar % 2 == 0 ? 12 : 5;
        for (int k = 0; k < calls; ++k) {
            // Maps a noise value between -1 and 1 to an index from 0 to 3. The factor 3.99 instead
            // of 4 keeps the value 1 from giving index 4, past the end of the voicing.
            const int voice = static_cast<int>((chance.next() * 0.5f + 0.5f) * 3.99f);
            const float pan = chance.next() * 0.7f;
            s.add(Voice::Pluck, at(bar, firstStep + k), stepSeconds * 0.7, v[voice] + 24, 0.045f, 0.85f, pan);
        }
    }
}

void addCredits(Score& s)
{
    // The order in which the accompaniment picks the four voices, one per eighth. It repeats each
    // bar.
    constexpr std::array<int, 8> broken{0, 2, 1, 3, 2, 1, 3, 2};
    for (const MotifNote& m : creditsMelody) {
        // The melody's bar numbers count from the first credits bar, so bar 10 is bar 85, the last
        // one before the climax.
        const double start = at(creditsBar + m.bar) + m.eighth * eighthSeconds;
        const double length = m.eighths * eighthSeconds * 0.95;
        s.add(Voice::Piano, start, length, m.pitch, 0.26f, 0.4f, 0.1f);
        s.add(Voice::Bell, start, length, m.pitch + 12, 0.035f, 0.2f, 0.3f);
    }
    for (int bar = creditsBar; bar < climaxBar; ++bar) {
        const Voicing& v = s.voicings[bar];
        // Each note lasts 1.8 eighths and overlaps the next, much like a held pedal. The voicing
        // is lowered an octave to leave room for the melody.
        for (int k = 0; k < 8; ++k)
            s.add(Voice::Piano, at(bar) + k * eighthSeconds, eighthSeconds * 1.8, v[broken[k]] - 12, k % 4 == 0 ? 0.15f : 0.1f, 0.25f,
                  k % 2 ? 0.35f : -0.35f);
    }
}

void addAtmosphere(Score& s)
{
    // Reaches to 44 s, one bar into the groove, so the drone does not stop at the section change.
    s.add(Voice::Drone, 0.0, 44.0, 38, 0.22f).attack = 6.0f;
    s.add(Voice::Wind, 0.0, 30.0, 79, 0.3f).attack = 6.0f;
    // Twenty seconds from 110 s covers the breakdown exactly and ends on the drop.
    s.add(Voice::Drone, at(breakdownBar), 20.0, 38, 0.16f).attack = 4.0f;
    s.add(Voice::Wind, at(breakdownBar), 20.0, 79, 0.22f).attack = 4.0f;
    s.add(Voice::Drone, at(creditsBar), 22.0, 38, 0.13f).attack = 4.0f;
    s.add(Voice::Wind, at(creditsBar), 20.0, 81, 0.14f).attack = 4.0f;
    // The attack is short here, unlike the slow swells above, because the drone has to arrive with
    // the last chord.
    s.add(Voice::Drone, at(endingBar), 2.5, 38, 0.25f).attack = 0.1f;
    s.add(Voice::Wind, at(endingBar), 3.0, 79, 0.22f).attack = 0.5f;
}

// Builds the whole score: first the harmony for each bar, then the events of each part. The parts
// read chords and voicings, so they come after the loop, and their order fixes the seeds handed
// out by Score::add.
Score composeScore()
{
    Score s;
    s.chords = chordsPerBar();
    // The first chord is led from this D minor shape. It already fits bar 0 with no movement at
    // all, so the track opens on exactly these notes.
    Voicing previous{57, 62, 65, 69};
    for (int bar = 0; bar < barCount; ++bar) {
        // A repeated chord keeps its voicing. Leading it again could move the voices, while
        // addPads holds one voicing across such bars.
        if (bar == 0 || s.chords[bar] != s.chords[bar - 1]) previous = leadVoices(chordInfo(s.chords[bar]), previous);
        s.voicings.push_back(previous);
    }
    addKicks(s);
    addSnares(s);
    addHats(s);
    addCymbalsAndTransitions(s);
    addBass(s);
    addPads(s);
    addArpeggios(s);
    addLead(s);
    addBells(s);
    addBirds(s);
    addCredits(s);
    addAtmosphere(s);
    return s;
}

// ---- rendering and mixing ------------------------------------------------------------

// The mix's buses: drums (not ducked), music ducked under the kick, and music that
// floats over it; each has its own reverb send so that the two render threads
// never share a buffer.
struct Buses {
    // Dry signals. Of these, only the ducked bus is multiplied by the kick's gain curve when the
    // buses are mixed.
    StereoBus drums, ducked, floating;
    std::vector<float> drumReverb, musicReverb, delay;
    // All buffers get the same length, which lets renderTrack walk them with one index.
    explicit Buses(size_t frames)
        : drums(frames), ducked(frames), floating(frames), drumReverb(frames, 0.0f), musicReverb(frames, 0.0f), delay(frames, 0.0f)
    {
    }
};

struct VoiceMix {
    float level, reverb, delay;
    // Read only for the voices outside percussion; renderEvent sends percussion to the drum bus
    // whatever this says.
    bool ducked;
};

VoiceMix voiceMix(Voice v)
{
    switch (v) {
    case Voice::Kick: return {0.95f, 0.03f, 0.0f, false};
    case Voice::Snare: return {0.42f, 0.35f, 0.0f, false};
    case Voice::Clap: return {0.3f, 0.4f, 0.0f, false};
    case Voice::ClosedHat: return {0.26f, 0.05f, 0.0f, false};
    case Voice::OpenHat: return {0.16f, 0.1f, 0.0f, false};
    case Voice::Crash: return {0.16f, 0.25f, 0.0f, false};
    case Voice::Tom: return {0.45f, 0.3f, 0.0f, false};
    case Voice::Riser: return {0.22f, 0.3f, 0.0f, false};
    case Voice::Downlifter: return {0.2f, 0.5f, 0.0f, false};
    case Voice::Impact: return {0.75f, 0.3f, 0.0f, false};
    case Voice::ReverseCymbal: return {0.25f, 0.2f, 0.0f, false};
    case Voice::Bass: return {0.42f, 0.0f, 0.0f, true};
    case Voice::Pad: return {1.0f, 0.45f, 0.0f, true};
    case Voice::Pluck: return {1.0f, 0.25f, 0.35f, true};
    case Voice::Lead: return {1.0f, 0.3f, 0.3f, false};
    case Voice::Bell: return {1.0f, 0.55f, 0.3f, false};
    case Voice::Piano: return {1.0f, 0.35f, 0.1f, false};
    case Voice::Drone: return {1.0f, 0.2f, 0.0f, false};
    case Voice::Wind: return {1.0f, 0.4f, 0.0f, false};
    }
    // Reached only for a value outside the enum, which then gets zero level.
    return {0.0f, 0.0f, 0.0f, false};
}

void renderEvent(const Event& e, Buses& buses)
{
    const VoiceMix mix = voiceMix(e.voice);
    synth::Target target;
    // Percussion is tested first, so the routing matches the split between the two threads in
    // renderTrack.
    target.dry = isPercussion(e.voice) ? &buses.drums : mix.ducked ? &buses.ducked : &buses.floating;
    target.reverb = isPercussion(e.voice) ? &buses.drumReverb : &buses.musicReverb;
    // Percussion gets no delay buffer, because that buffer is written by the thread that renders
    // the other voices. The delay amounts of the percussion voices are zero as well.
    target.delay = isPercussion(e.voice) ? nullptr : &buses.delay;
    target.reverbSend = mix.reverb;
    target.delaySend = mix.delay;
    Note note = e.note;
    // The level is applied to a copy. The score keeps the played velocity, which duckingGain reads
    // for its depth.
    note.velocity *= mix.level;
    switch (e.voice) {
    case Voice::Kick: synth::renderKick(note, target); break;
    case Voice::Snare: synth::renderSnare(note, target); break;
    case Voice::Clap: synth::renderClap(note, target); break;
    case Voice::ClosedHat: synth::renderHat(note, target, false); break;
    case Voice::OpenHat: synth::renderHat(note, target, true); break;
    case Voice::Crash: synth::renderCrash(note, target); break;
    case Voice::Tom: synth::renderTom(note, target); break;
    case Voice::Riser: synth::renderRiser(note, target); break;
    case Voice::Downlifter: synth::renderDownlifter(note, target); break;
    case Voice::Impact: synth::renderImpact(note, target); break;
    case Voice::ReverseCymbal: synth::renderReverseCymbal(note, target); break;
    case Voice::Bass: synth::renderBass(note, target); break;
    case Voice::Pad: synth::renderPad(note, target); break;
    case Voice::Pluck: synth::renderPluck(note, target); break;
    case Voice::Lead: synth::renderLead(note, target); break;
    case Voice::Bell: synth::renderBell(note, target); break;
    case Voice::Piano: synth::renderPiano(note, target); break;
    case Voice::Drone: synth::renderDrone(note, target); break;
    case Voice::Wind: synth::renderWind(note, target); break;
    }
}

// The music under the kick dips and swells back after each hit.
std::vector<float> duckingGain(const Score& score, size_t frames)
{
    // Times are in seconds. A kick at velocity 1 lowers the gain to 0.55 at its deepest, one at
    // 0.5 to 0.775.
    constexpr double attack = 0.004, recovery = 0.09, depthPerVelocity = 0.45;
    std::vector<float> gain(frames, 1.0f);
    for (const Event& e : score.events) {
        if (e.voice != Voice::Kick) continue;
        const size_t first = static_cast<size_t>(std::llround(e.note.start * synth::sampleRate));
        // After 0.45 s the dip has decayed to about 0.7 percent of its depth, so the rest is cut
        // off. For a kick beyond the end of a shortened render, last falls below first and the
        // loop does nothing.
        const size_t last = std::min(frames, first + static_cast<size_t>(0.45 * synth::sampleRate));
        for (size_t i = first; i < last; ++i) {
            const double t = static_cast<double>(i - first) / synth::sampleRate;
            // A straight 4 ms slope down avoids a sudden jump in level, followed by an exponential
            // return.
            const double shape = t < attack ? t / attack : std::exp(-(t - attack) / recovery);
            // Where dips overlap, the deeper one counts. Multiplying them would push the music too
            // far down during the fast kicks before a drop.
            gain[i] = std::min(gain[i], static_cast<float>(1.0 - depthPerVelocity * e.note.velocity * shape));
        }
    }
    return gain;
}

constexpr float reverbReturn = 1.0f;
constexpr float delayReturn = 0.5f;
constexpr float masterGain = 0.55f;
constexpr float ceiling = 0.8f;  // -1.9 dBFS before encoding, to stay below -1 dBFS after

// The mixed track from 0 to `seconds`.
StereoBus renderTrack(double seconds)
{
    const size_t frames = static_cast<size_t>(std::llround(seconds * synth::sampleRate));
    const Score score = composeScore();
    Buses buses(frames);
    // Drums in one thread, the rest in this one: the two never touch the same buffer.
    std::thread drums([&] {
        // Events that start at or after the end are skipped, so a short excerpt does not pay for
        // the rest of the track. Both threads only read the score.
        for (const Event& e : score.events)
            if (isPercussion(e.voice) && e.note.start < seconds) renderEvent(e, buses);
    });
    for (const Event& e : score.events)
        if (!isPercussion(e.voice) && e.note.start < seconds) renderEvent(e, buses);
    // The drum buffers may be read only after this point, since the mix below adds to them.
    drums.join();

    const std::vector<float> duck = duckingGain(score, frames);
    // The drum bus doubles as the mix, which saves a further full-length buffer. The other buses
    // are added on top of it.
    StereoBus& mix = buses.drums;
    std::vector<float>& reverbSend = buses.drumReverb;
    for (size_t i = 0; i < frames; ++i) {
        mix.left[i] += buses.ducked.left[i] * duck[i] + buses.floating.left[i];
        mix.right[i] += buses.ducked.right[i] * duck[i] + buses.floating.right[i];
        // The reverb of all music is ducked, including that of the floating voices whose dry sound
        // is not, so the tail does not blur the kick. The delay send is left as it is.
        reverbSend[i] += buses.musicReverb[i] * duck[i];
    }
    synth::applyReverb(reverbSend, mix, 0.87f, 0.45f, reverbReturn);
    // Three sixteenths, or 0.375 s, place the echoes a dotted eighth apart, in time with the grid.
    synth::applyPingPongDelay(buses.delay, mix, 3.0 * stepSeconds, 0.42f, delayReturn);
    for (size_t i = 0; i < frames; ++i) {
        mix.left[i] *= masterGain;
        mix.right[i] *= masterGain;
    }
    // The filter runs before the limiter, since removing the lowest frequencies can change the
    // peaks. After the limiter only the fade follows, and that can only lower the level.
    synth::highPass(mix, 28.0f);
    synth::limit(mix, ceiling, 0.004, 0.15);
    // The last chord fades away and the track is silent from silentFrom on.
    for (size_t i = 0; i < frames; ++i) {
        // Time counts from the start of the track even for an excerpt, because rendering begins at
        // zero. The fade therefore falls at the same place in both.
        const double t = static_cast<double>(i) / synth::sampleRate;
        if (t < fadeOutStart) continue;
        const double p = std::min(1.0, (t - fadeOutStart) / (silentFrom - fadeOutStart));
        // Half a cosine falls from 1 to 0 with no corner at either end. Halfway, at 185.6 s, the
        // gain is 0.5, and from 187.2 s on p stays at 1 and the gain at 0.
        const float g = static_cast<float>(0.5 + 0.5 * std::cos(3.14159265358979 * p));
        mix.left[i] *= g;
        mix.right[i] *= g;
    }
    // mix refers to a member of the local buses, so a plain return would copy the whole track.
    // Moving hands the buffers over before buses is destroyed.
    return std::move(mix);
}

// ---- Ogg Vorbis encoding --------------------------------------------------------

constexpr float vorbisQuality = 0.5f;
constexpr int streamSerial = 0x546F6C6D;  // fixed, so every run writes the same bytes

struct VorbisEncoder {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    // Set once the other four structures are initialised. Until then the destructor clears only
    // info, which the constructor has set up, so an early return from encodeVorbis does not touch
    // uninitialised state.
    bool ready = false;
    VorbisEncoder() { vorbis_info_init(&info); }
    ~VorbisEncoder()
    {
        if (ready) {
            // The structures are torn down in reverse order of their setup. info goes last because
            // the encoder state refers to it.
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
            vorbis_comment_clear(&comment);
        }
        vorbis_info_clear(&info);
    }
};

bool writePages(ogg_stream_state& stream, std::FILE* file, bool flush)
{
    ogg_page page;
    // A normal call takes out pages only once libogg considers them full. With flush, whatever is
    // buffered is forced into a page, even a short one.
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        // A short write, as on a full disk, ends the encoding with false, and the caller then
        // removes the partial file.
        if (std::fwrite(page.header, 1, page.header_len, file) != static_cast<size_t>(page.header_len) ||
            std::fwrite(page.body, 1, page.body_len, file) != static_cast<size_t>(page.body_len))
            return false;
    }
    return true;
}

bool drainBlocks(VorbisEncoder& e, std::FILE* file)
{
    ogg_packet packet;
    // Submitted samples do not map one to one to blocks. The loop takes what is ready and leaves
    // the remainder in the encoder for the next call.
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
        // No packet is requested here, because the packets come from the bitrate management calls
        // that follow.
        vorbis_analysis(&e.block, nullptr);
        vorbis_bitrate_addblock(&e.block);
        while (vorbis_bitrate_flushpacket(&e.dsp, &packet)) {
            ogg_stream_packetin(&e.stream, &packet);
            if (!writePages(e.stream, file, false)) return false;
        }
    }
    return true;
}

// Encodes the frames from first up to but not including last. With first equal to last the headers
// and the end of the stream are still written.
bool encodeVorbis(const StereoBus& bus, size_t first, size_t last, std::FILE* file)
{
    VorbisEncoder e;
    if (vorbis_encode_init_vbr(&e.info, 2, synth::sampleRate, vorbisQuality) != 0) return false;
    vorbis_comment_init(&e.comment);
    vorbis_comment_add_tag(&e.comment, "TITLE", "Tolmire");
    vorbis_comment_add_tag(&e.comment, "ARTIST", "Pelmar");
    vorbis_analysis_init(&e.dsp, &e.info);
    vorbis_block_init(&e.dsp, &e.block);
    ogg_stream_init(&e.stream, streamSerial);
    e.ready = true;

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&e.stream, &header);
    ogg_stream_packetin(&e.stream, &commentHeader);
    ogg_stream_packetin(&e.stream, &codeHeader);
    // Flushing ends the header pages here, since the Vorbis format requires audio data to begin on
    // a fresh page.
    if (!writePages(e.stream, file, true)) return false;

    constexpr size_t chunk = 4096;
    for (size_t start = first; start < last; start += chunk) {
        // The last chunk is shorter unless the length is a multiple of 4096.
        const size_t n = std::min(chunk, last - start);
        // The library owns this buffer and provides one array per channel. The samples count only
        // once vorbis_analysis_wrote reports them.
        float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
        std::copy_n(bus.left.begin() + start, n, buffer[0]);
        std::copy_n(bus.right.begin() + start, n, buffer[1]);
        vorbis_analysis_wrote(&e.dsp, static_cast<int>(n));
        if (!drainBlocks(e, file)) return false;
    }
    // Writing zero samples tells libvorbis that the input has ended, so it releases the samples it
    // held back and marks the last packet.
    vorbis_analysis_wrote(&e.dsp, 0);
    if (!drainBlocks(e, file)) return false;
    return writePages(e.stream, file, true);
}

} // namespace

bool writeSoundTrackExcerpt(const std::string& path, double fromSeconds, double toSeconds)
{
    // The file is opened before the music is made, so a bad path fails at once.
    std::error_code error;
    const std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
    // The file is written under a temporary name beside the target, so the rename stays within one
    // directory. The process id keeps two processes writing the same track from sharing a partial
    // file.
    const std::string partial = path + "." + std::to_string(::getpid()) + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "datagen: cannot write the sound track \"%s\"\n", path.c_str());
        return false;
    }
    const double to = std::clamp(toSeconds, 0.0, soundTrackSeconds);
    // The start is limited to the already limited end, so a request from 50 to 40 s becomes an
    // empty excerpt at 40 s.
    const double from = std::clamp(fromSeconds, 0.0, to);
    // Rendering starts at zero even for a late excerpt, so that notes, echoes and reverb begun
    // earlier are present at its start. Only the encoding skips ahead.
    const StereoBus track = renderTrack(to);
    const size_t first = std::min(static_cast<size_t>(std::llround(from * synth::sampleRate)), track.frames());
    const bool encoded = encodeVorbis(track, first, track.frames(), file);
    // fclose writes out what is still buffered, so its result counts as part of the writing. It
    // runs whether or not the encoding succeeded.
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed) {
        std::fprintf(stderr, "datagen: encoding the sound track \"%s\" failed\n", path.c_str());
        std::filesystem::remove(partial, error);
        return false;
    }
    // The target appears only once it is complete. A run that fails earlier leaves an existing
    // file at that path as it was.
    std::filesystem::rename(partial, target, error);
    if (error) {
        std::fprintf(stderr, "datagen: cannot write the sound track \"%s\": %s\n", path.c_str(), error.message().c_str());
        // The message is printed first because this call overwrites the error code. Passing the
        // code also selects the overload that reports failure without throwing.
        std::filesystem::remove(partial, error);
        return false;
    }
    return true;
}

bool writeSoundTrack(const std::string& path) { return writeSoundTrackExcerpt(path, 0.0, soundTrackSeconds); }
