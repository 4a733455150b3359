/*
 * Plays one clip by splitting the work between a read-ahead side, which reads, resamples, loops
 * and stretches, and an audio side, which only mixes finished frames. Two queues join them:
 * m_frames carries interleaved stereo samples and m_chunks describes them in runs, so whoever
 * discards a chunk must also skip its samples. Posted commands load or unload on the read-ahead
 * side, while locate asks for a new position by raising m_locateSeq. Chunks carry the load and
 * locate numbers they were made under, and render throws away those that don't match what it now
 * accepts. Positions and loop points are in frames at the engine's rate, not the file's.
 */
#include "quilaudio/looper/ClipPlayer.h"

#include <rubberband/RubberBandStretcher.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "quilaudio/looper/AudioFileReader.h"
#include "quilaudio/looper/AudioPlayRecLooper.h"

namespace QuilAudio {
namespace {

constexpr int kFileBlockFrames = 1024;
// Sizes a buffer on the audio thread's stack, so larger blocks are mixed in several passes instead
// of allocating.
constexpr int kAudioCopyFrames = 256;
constexpr double kFillWaitSeconds = 0.02;
/// With nothing loaded there is nothing to read ahead: the thread sleeps until a command or the end wakes it.
constexpr double kIdleWaitSeconds = 1.0;
// currentLoop treats a shorter loop as no loop at all.
constexpr int kMinLoopFrames = 64;
constexpr int kMaxStretchCalls = 64;  // stretcher calls a chunk may take, however little each gives

/// A clip in memory, read like a file.
class MemoryClipReader final : public AudioFileReader {
public:
    explicit MemoryClipReader(std::shared_ptr<const MemoryClip> clip) : m_clip(std::move(clip)) {
        // At least one channel, so that the division below can't be by zero. An incomplete last
        // frame is dropped: 7 samples in 2 channels make 3 frames.
        m_channels = std::clamp(m_clip->channels, 1, kMaxFileChannels);
        m_sampleRate = m_clip->sampleRate;
        m_lengthFrames = static_cast<std::int64_t>(m_clip->samples.size()) / m_channels;
    }
    std::int64_t read(float* out, std::int64_t frames) override {
        const std::int64_t n = std::clamp<std::int64_t>(m_lengthFrames - m_pos, 0, frames);
        const auto ch = static_cast<std::size_t>(m_channels);
        for (std::size_t i = 0; i < static_cast<std::size_t>(n) * ch; ++i) {
            const float v = m_clip->samples[static_cast<std::size_t>(m_pos) * ch + i];
            // A NaN or infinity would otherwise spread through the filters of the resampler and
            // the stretcher into later frames.
            out[i] = std::isfinite(v) ? v : 0.0f;
        }
        m_pos += n;
        return n;
    }
    bool seek(std::int64_t frame) override {
        m_pos = std::clamp<std::int64_t>(frame, 0, m_lengthFrames);
        return true;
    }

private:
    std::shared_ptr<const MemoryClip> m_clip;
    std::int64_t m_pos = 0;
};

}  // namespace

// Without its own thread nothing runs by itself: readAhead must then be called from outside for
// commands to be taken and frames to be made.
ClipPlayer::ClipPlayer(AudioPlayRecLooper& owner, const std::string& name, bool ownThread)
    : m_owner(owner), m_ownThread(ownThread), m_thread(name + " read-ahead") {
    m_fileBuffer.resize(static_cast<std::size_t>(kFileBlockFrames) * kMaxFileChannels);
    m_work.resize(2 * static_cast<std::size_t>(AudioPlayRecLooper::kChunkFrames));
    m_workA.resize(2 * static_cast<std::size_t>(AudioPlayRecLooper::kLoopCrossfadeFrames));
    m_workB.resize(m_workA.size());
    for (auto& p : m_planar)
        p.resize(static_cast<std::size_t>(AudioPlayRecLooper::kChunkFrames) * 4);
    // The stretcher's thread: a fixed priority just below the audio thread's, so that read-ahead keeps up.
    if (!m_ownThread) return;
    m_thread.setPriority(std::min(m_thread.baseThreadPriority() + 10, 70), true);
    m_thread.start([this] { run(); });
}

// The thread must have ended before unload, which frees the reader, stretcher and resampler the
// thread works with. The signal cuts short a wait of up to a second.
ClipPlayer::~ClipPlayer() {
    m_quit.store(true);
    m_wake.signal();
    if (m_ownThread) m_thread.join();
    unload();
}

void ClipPlayer::post(const LooperCommand& command) {
    {
        // Held just for the queue, which takeCommands empties under the same lock.
        std::lock_guard lock(m_lock);
        m_commands.push_back(command);
    }
    m_busy.add(1);
    m_wake.signal();
}

std::string ClipPlayer::lastLoadError() const {
    std::lock_guard lock(m_lock);
    return m_loadError;
}

bool ClipPlayer::ready(int frames) const {
    if (!m_owner.m_fileLoaded.load()) return true;
    // Until fill has taken up the latest locate, the frame counts below still belong to the old
    // position.
    if (m_filledSeq.load(std::memory_order_acquire) != m_locateSeq.load(std::memory_order_acquire)) return false;
    // The difference is what has been made since the locate and not yet played: 2048 pushed and
    // 512 consumed leave 1536. A clip with fewer frames left than asked for would never get there,
    // hence the test for the end.
    return m_fillEnded.load() || m_freshPushed.load() - m_freshConsumed.load() >= frames;
}

bool ClipPlayer::idle() const { return m_busy.load() == 0; }

// ---- audio thread ----

void ClipPlayer::locate(double frame) noexcept {
    if (!std::isfinite(frame)) return;
    // Stored before the number goes up. fill reads the number first and the target second, so on
    // seeing the new number it also finds this target or a later one.
    m_locateTarget.store(std::max(0.0, frame));
    // fetch_add returns the old value, so one is added to get the number that fill will put on the
    // new chunks. Chunks still being made under the old number are dropped by render.
    m_acceptSeq = m_locateSeq.fetch_add(1, std::memory_order_acq_rel) + 1;
    // Must come before the queue is emptied: the rest of this chunk lies ahead of the queued
    // chunks' samples in m_frames.
    dropCurrentChunk();
    m_atEnd = false;
    // The refill reads the current loop and speed anyway. Noting their versions here keeps
    // followSettings from locating again for the same change.
    m_loopVersion = m_owner.m_loopVersion.load();
    m_speedVersion = m_owner.m_speedVersion.load();
    m_freshConsumed.store(0);
    // What the ring holds now is of the old position; it goes at once, so that the new frames find room.
    Chunk c;
    while (m_chunks.pop(c))
        m_frames.skip(2 * static_cast<std::size_t>(c.frames));
    m_owner.m_position.store(std::max(0.0, frame));
    m_wake.signal();
}

void ClipPlayer::reset() noexcept { locate(0.0); }

// With 200 of a chunk's 512 frames played, 312 frames are left and 624 samples are skipped.
void ClipPlayer::dropCurrentChunk() noexcept {
    // The rest of the chunk being played goes with it, or every later chunk would be read that many frames late.
    if (m_haveChunk) m_frames.skip(2 * static_cast<std::size_t>(m_chunk.frames - m_chunkOffset));
    m_haveChunk = false;
}

void ClipPlayer::startPlaying() noexcept {
    if (!m_owner.m_fileLoaded.load()) return;
    // A version that differs from the noted one means the buffered frames may have been read under
    // older settings, so they are read again from the current position.
    if (m_loopVersion != m_owner.m_loopVersion.load() || m_speedVersion != m_owner.m_speedVersion.load())
        locate(m_owner.m_position.load());
}

void ClipPlayer::followSettings() noexcept {
    const std::uint32_t load = m_loadGen.load(std::memory_order_acquire);
    // The chunk in hand is dropped here; queued chunks of the old clip stay and are skipped by
    // render, as their loadGen no longer matches. The consumed count starts again because load
    // does the same with the pushed count.
    if (load != m_acceptLoad) {
        m_acceptLoad = load;
        dropCurrentChunk();
        m_atEnd = false;
        m_freshConsumed.store(0);
    }
    // What the ring holds was read with the old loop, or while stopped with the old speed: read it again from
    // here. Only this side ever moves the read-ahead, so a locate can't be lost to a refill already under way.
    const bool loopChanged = m_owner.m_loopVersion.load() != m_loopVersion;
    const bool speedChanged = m_owner.m_speedVersion.load() != m_speedVersion;
    if (loopChanged || speedChanged) {
        // While playing only a new loop matters (the speed follows as the read-ahead goes); before the first block
        // of a play the read-ahead takes the new loop as it goes on.
        const bool stopped = !m_owner.m_playRequested.load() && !m_rtPlaying;
        // Stopped, either change causes a new read. Playing, only a new loop does. In the other
        // cases, such as a speed change during play, the versions are just noted and the buffered
        // frames are kept.
        if (m_owner.m_fileLoaded.load() && ((loopChanged && m_rtPlaying) || stopped))
            locate(m_owner.m_position.load());
        else
            m_loopVersion = m_owner.m_loopVersion.load(), m_speedVersion = m_owner.m_speedVersion.load();
    }
}

// Adds to what left and right already hold rather than overwriting it, so the caller must pass
// initialised buffers. When stopped it leaves them, and the queues, as they are.
void ClipPlayer::render(float* left, float* right, int frames) noexcept {
    followSettings();
    // Once the end has been reached, m_atEnd keeps playback stopped until a locate or a new load
    // clears it.
    if (!m_owner.m_playRequested.load() || !m_owner.m_fileLoaded.load() || m_atEnd) {
        m_owner.m_playing.store(false);
        m_rtPlaying = false;
        return;
    }
    m_rtPlaying = true;
    bool ended = false;
    float copy[2 * kAudioCopyFrames];
    for (int done = 0; done < frames;) {
        if (!m_haveChunk) {
            Chunk c;
            if (!m_chunks.pop(c)) break;  // the read-ahead is behind: the rest of the block stays silent
            if (c.loadGen != m_acceptLoad || c.locateSeq != m_acceptSeq) {
                // The samples have to go with their description, or the next chunk would be heard
                // with this one's sound.
                m_frames.skip(2 * static_cast<std::size_t>(c.frames));
                continue;
            }
            // The end travels as a chunk without frames, so it is seen only after all frames
            // queued before it have been played.
            if (c.end && c.frames == 0) {
                ended = true;
                m_atEnd = true;
                m_owner.m_position.store(c.position);
                break;
            }
            m_chunk = c;
            m_chunkOffset = 0;
            m_haveChunk = true;
        }
        // A block of 480 with 100 frames left in the chunk takes 100, then 256 (the copy buffer's
        // limit) from a next chunk of 512, then the last 124.
        const int take = std::min({frames - done, static_cast<int>(m_chunk.frames - m_chunkOffset), kAudioCopyFrames});
        const std::size_t got = m_frames.read(std::span<float>(copy, 2 * static_cast<std::size_t>(take)));
        for (std::size_t i = 0; i < got / 2; ++i) {
            left[static_cast<std::size_t>(done) + i] += copy[2 * i];
            right[static_cast<std::size_t>(done) + i] += copy[2 * i + 1];
        }
        done += take;
        m_freshConsumed.add(take);
        m_chunkOffset += static_cast<std::uint32_t>(take);
        // step is the distance in the clip per output frame. At a stretch ratio of 2 it is 0.5, so
        // 256 frames played move the position by 128.
        m_owner.m_position.store(m_chunk.position + m_chunkOffset * m_chunk.step);
        if (m_chunkOffset >= m_chunk.frames) m_haveChunk = false;
    }
    if (!m_haveChunk) {
        // Between chunks the next frame is the next chunk's first, which differs at a loop's seam.
        Chunk next;
        // Peeks without removing the chunk. A chunk from before a locate or load is not trusted
        // for the position.
        if (m_chunks.peek(std::span<Chunk>(&next, 1)) == 1 && next.loadGen == m_acceptLoad &&
            next.locateSeq == m_acceptSeq && next.frames > 0) {
            m_owner.m_position.store(next.position);
        } else if (m_owner.m_loopEnabled.load()) {
            const double start = m_owner.m_loopStart.load(), end = start + m_owner.m_loopLength.load();
            const double p = m_owner.m_position.load();
            // With no next chunk to ask, the wrap is worked out here: in a loop from 1000 to 5000,
            // position 5010 becomes 1010.
            if (end - start >= kMinLoopFrames && p >= end) m_owner.m_position.store(start + (p - end));
        }
    }
    // Stays true when the read-ahead was merely late; only the end of the clip turns it off here.
    m_owner.m_playing.store(!ended);
    // Playing has made room in the queues, so the read-ahead may go on at once.
    m_wake.signal();
}

// ---- read-ahead thread ----

void ClipPlayer::run() {
    while (!m_quit.load()) {
        readAhead();
        m_wake.wait(m_reader ? kFillWaitSeconds : kIdleWaitSeconds);
    }
}

void ClipPlayer::readAhead() {
    takeCommands();
    if (m_reader) fill();
}

void ClipPlayer::takeCommands() {
    for (;;) {
        LooperCommand command;
        {
            // Released before the command is carried out, so that post and lastLoadError don't
            // wait while a file is being opened.
            std::lock_guard lock(m_lock);
            if (m_commands.empty()) return;
            command = std::move(m_commands.front());
            m_commands.pop_front();
        }
        if (command.type == LooperCommandType::Load)
            load(command);
        else
            unload();
        // Counted down after the command has been carried out, so a load still in progress keeps
        // idle false.
        m_busy.add(-1);
    }
}

void ClipPlayer::unload() {
    // Cleared first, so that render stops asking for this clip. The objects freed below are used
    // by the read-ahead side alone.
    m_owner.m_fileLoaded.store(false);
    m_owner.m_lengthFrames.store(0.0);
    m_owner.m_clipSampleRate.store(0.0);
    // Makes the chunks already queued stale, since they carry the earlier number.
    m_loadGen.fetch_add(1, std::memory_order_acq_rel);
    m_reader.reset();
    m_stretcher.reset();
    if (m_soxr) soxr_delete(m_soxr);
    m_soxr = nullptr;
}

void ClipPlayer::load(const LooperCommand& command) {
    // Done before anything is opened, so a failed load leaves no clip rather than the old one.
    unload();
    std::string error;
    std::unique_ptr<AudioFileReader> reader;
    if (command.clip) {
        if (command.clip->sampleRate >= kMinFileSampleRate && command.clip->sampleRate <= kMaxFileSampleRate &&
            !command.clip->samples.empty())
            reader = std::make_unique<MemoryClipReader>(command.clip);
        else
            error = "the clip holds no audio";
    } else {
        reader = AudioFileReader::open(command.path, &error);
    }
    {
        std::lock_guard lock(m_lock);
        m_loadError = reader ? std::string() : (error.empty() ? "can't load" : error);
    }
    if (!reader) return;
    const double engineRate = m_owner.m_sampleRate.load();
    m_rateRatio = engineRate / reader->sampleRate();
    // The length at the engine's rate. A file of 1001 frames at 96000 played at 48000 has a ratio
    // of 0.5 and becomes 500 frames.
    m_clipLength = static_cast<std::int64_t>(std::floor(static_cast<double>(reader->lengthFrames()) * m_rateRatio));
    if (std::abs(m_rateRatio - 1.0) > 1e-9) {
        soxr_error_t err = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        // Two channels whatever the file has, because sourceRead makes stereo before it resamples.
        m_soxr = soxr_create(reader->sampleRate(), engineRate, 2, &err, &io, &quality, nullptr);
        if (!m_soxr || err) {
            std::lock_guard lock(m_lock);
            m_loadError = "no resampler";
            // m_reader isn't set yet, so readAhead has nothing to fill and m_fileLoaded stays
            // false.
            return;
        }
    }
    m_reader = std::move(reader);
    m_owner.m_clipSampleRate.store(m_reader->sampleRate());
    m_owner.m_lengthFrames.store(static_cast<double>(m_clipLength));
    // unload has raised the number already, so a load moves it by two: from 4 through 5 to 6, and
    // the new chunks carry 6.
    m_fillLoad = m_loadGen.fetch_add(1, std::memory_order_acq_rel) + 1;
    m_freshPushed.store(0);
    restart(0.0);
    // Set last, once the length, the rate and the starting state are in place for the audio side.
    m_owner.m_fileLoaded.store(true);
}

// Tiny deviations count as none, so an untouched ratio and pitch skip the stretcher and take the
// straight path.
bool ClipPlayer::stretching() const {
    if (!m_owner.m_stretchEnabled.load()) return false;
    return std::abs(m_owner.m_stretchRatio.load() - 1.0) > 1e-6 || std::abs(m_owner.m_pitchCents.load()) > 1e-3;
}

ClipPlayer::Loop ClipPlayer::currentLoop() const {
    Loop loop;
    const double start = m_owner.m_loopStart.load();
    const double length = m_owner.m_loopLength.load();
    if (!m_owner.m_loopEnabled.load() || !std::isfinite(start) || !std::isfinite(length)) return loop;
    loop.start = std::clamp<std::int64_t>(std::llround(start), 0, m_clipLength);
    // A loop reaching past the clip is cut at its end before its length is checked, so one that
    // starts too near the end comes back with on unset.
    loop.end = std::clamp<std::int64_t>(std::llround(start + length), 0, m_clipLength);
    if (loop.end - loop.start < kMinLoopFrames) return loop;
    loop.on = true;
    // The crossfade needs frames before the loop's start: a start at frame 100 allows at most 100,
    // and a start at 0 allows none. Half the loop is the other limit, so the seam can't reach back
    // to the start.
    loop.crossfade =
        std::min<std::int64_t>({AudioPlayRecLooper::kLoopCrossfadeFrames, loop.start, (loop.end - loop.start) / 2});
    return loop;
}

void ClipPlayer::restart(double position) {
    const auto start = std::clamp<std::int64_t>(std::llround(position), 0, m_clipLength);
    sourceRestart(start);
    // m_vpos is the next clip frame to read, m_outPos the clip position of the next frame to come
    // out. They part when stretching, as the stretcher takes in frames ahead of its output.
    m_vpos = start;
    m_outPos = static_cast<double>(start);
    m_pending.clear();
    m_pendingPos = 0;
    m_fadeIn = 0;
    m_ended = false;
    m_fillEnded.store(false);
    // Remembered for the whole run, so that fill notices when the setting is switched and restarts
    // in the other mode.
    m_wasStretching = stretching();
    if (m_wasStretching) {
        using RB = RubberBand::RubberBandStretcher;
        const double ratio = std::clamp(m_owner.m_stretchRatio.load(), 0.05, 20.0);
        // Cents to a frequency factor: 1200 gives 2, -1200 gives 0.5, and the limits of 4800 give
        // 16 and 1/16.
        const double pitch = std::pow(2.0, std::clamp(m_owner.m_pitchCents.load(), -4800.0, 4800.0) / 1200.0);
        if (!m_stretcher) {
            m_stretcher = std::make_unique<RB>(static_cast<std::size_t>(m_owner.m_sampleRate.load()), 2,
                                               RB::OptionProcessRealTime | RB::OptionEngineFiner |
                                                   RB::OptionPitchHighConsistency | RB::OptionChannelsTogether,
                                               ratio, pitch);
        } else {
            // Within one load the stretcher is kept and reset; unload frees it, so a later load
            // makes a new one.
            m_stretcher->reset();
            m_stretcher->setTimeRatio(ratio);
            m_stretcher->setPitchScale(pitch);
        }
        // Pad the start so that the first output frame is the clip's frame at `position`.
        std::size_t pad = m_stretcher->getPreferredStartPad();
        std::fill(m_planar[0].begin(), m_planar[0].end(), 0.0f);
        std::fill(m_planar[1].begin(), m_planar[1].end(), 0.0f);
        while (pad > 0) {
            const std::size_t n = std::min(pad, m_planar[0].size());
            const float* in[2] = {m_planar[0].data(), m_planar[1].data()};
            m_stretcher->process(in, n, false);
            pad -= n;
        }
        // The padding comes out as extra frames at the front; produceStretched discards this many
        // before it pushes anything.
        m_dropOutput = static_cast<std::int64_t>(m_stretcher->getStartDelay());
        m_stretchInputEnded = false;
    }
}

// Forgets all input read ahead and clears the resampler, whose filter would otherwise mix in sound
// from the old position.
void ClipPlayer::sourceRestart(std::int64_t position) {
    m_readPos = position;
    m_readerEnded = false;
    m_soxrFlushed = false;
    m_stereoIn.clear();
    m_stereoInPos = 0;
    if (m_soxr) soxr_clear(m_soxr);
    // From the engine's rate back to the file's: with a ratio of 2, position 1001 becomes file
    // frame 500.
    m_reader->seek(static_cast<std::int64_t>(std::floor(static_cast<double>(position) / m_rateRatio)));
}

// Up to `frames` stereo frames at the engine's rate from m_readPos on; 0 at the end of the clip.
int ClipPlayer::sourceRead(float* stereo, int frames) {
    // Also cuts off whatever the resampler might give beyond the clip's computed length.
    frames = static_cast<int>(std::min<std::int64_t>(frames, m_clipLength - m_readPos));
    if (frames <= 0) return 0;
    const int ch = m_reader->channels();
    auto toStereo = [ch](const float* in, float* out, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i) {
            out[2 * i] = in[i * ch];
            // Mono goes to both sides; of more than two channels only the first two are heard.
            out[2 * i + 1] = in[i * ch + (ch > 1 ? 1 : 0)];
        }
    };
    if (!m_soxr) {
        int done = 0;
        while (done < frames) {
            // The reader may return fewer frames than asked for, so it is asked again until it
            // gives none.
            const std::int64_t n = m_reader->read(m_fileBuffer.data(), std::min(frames - done, kFileBlockFrames));
            if (n <= 0) break;
            toStereo(m_fileBuffer.data(), stereo + 2 * done, n);
            done += static_cast<int>(n);
        }
        m_readPos += done;
        return done;
    }
    int done = 0;
    while (done < frames) {
        if (m_stereoInPos >= m_stereoIn.size() / 2 && !m_readerEnded) {
            m_stereoIn.resize(2 * static_cast<std::size_t>(kFileBlockFrames));
            const std::int64_t n = m_reader->read(m_fileBuffer.data(), kFileBlockFrames);
            if (n <= 0) {
                m_readerEnded = true;
                m_stereoIn.clear();
            } else {
                toStereo(m_fileBuffer.data(), m_stereoIn.data(), n);
                m_stereoIn.resize(2 * static_cast<std::size_t>(n));
            }
            m_stereoInPos = 0;
        }
        const std::size_t inFrames = m_stereoIn.size() / 2 - m_stereoInPos;
        std::size_t used = 0, made = 0;
        if (inFrames > 0) {
            // Stops when either the input is used up or the output is full. Input not used stays
            // in m_stereoIn for the next round or the next call.
            soxr_process(m_soxr, m_stereoIn.data() + 2 * m_stereoInPos, inFrames, &used, stereo + 2 * done,
                         static_cast<std::size_t>(frames - done), &made);
        } else {
            if (m_soxrFlushed) break;
            // A null input tells soxr that no more is coming, and it hands out the tail its filter
            // still holds. A call that yields nothing means the tail is finished.
            soxr_process(m_soxr, nullptr, 0, nullptr, stereo + 2 * done, static_cast<std::size_t>(frames - done),
                         &made);
            if (made == 0) m_soxrFlushed = true;
        }
        m_stereoInPos += used;
        done += static_cast<int>(made);
        if (inFrames == 0 && made == 0) break;
    }
    m_readPos += done;
    return done;
}

// One run of consecutive clip frames: the loop's seam is crossfaded here, before any stretching, so that the end of
// the loop flows into its start. Returns 0 at the end of the clip (without a loop).
int ClipPlayer::readSegment(float* stereo, int maxFrames, std::int64_t& position) {
    // A mixed seam goes out first, in pieces if maxFrames is smaller. m_vpos stays at the seam's
    // beginning until the last piece has gone, then jumps to the loop's start.
    if (m_pendingPos < m_pending.size()) {
        const auto n = static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(maxFrames), (m_pending.size() - m_pendingPos) / 2));
        std::memcpy(stereo, m_pending.data() + m_pendingPos, 2 * static_cast<std::size_t>(n) * sizeof(float));
        position = m_pendingStart + static_cast<std::int64_t>(m_pendingPos / 2);
        m_pendingPos += 2 * static_cast<std::size_t>(n);
        if (m_pendingPos >= m_pending.size()) {
            m_pending.clear();
            m_pendingPos = 0;
            m_vpos = m_afterPending;
        }
        return n;
    }
    const Loop loop = currentLoop();
    // Reached by playing into the last frames of a loop without the seam, or from a position
    // beyond it. The jump is a hard one, so the start is faded in.
    if (loop.on && m_vpos >= loop.end) {
        sourceRestart(loop.start);
        m_vpos = loop.start;
        m_fadeIn = AudioPlayRecLooper::kLoopFadeFrames;
    }
    const std::int64_t x = loop.crossfade;
    // Taken only when the position is exactly at the seam's beginning. With a loop from 10000 to
    // 50000 and x at 256, frames 49744 to 49999 are mixed with 9744 to 9999, and the source then
    // stands at 10000.
    if (loop.on && x > 0 && m_vpos == loop.end - x && m_readPos == m_vpos) {
        // The seam: the last x frames of the loop fade into the x frames before its start, after which the source
        // goes on at the loop start itself.
        const int a = sourceRead(m_workA.data(), static_cast<int>(x));
        sourceRestart(loop.start - x);
        const int b = sourceRead(m_workB.data(), static_cast<int>(x));
        // Either read may come up short at the clip's end; the fade is then fitted to the frames
        // both have.
        const int n = std::min(a, b);
        m_pending.resize(2 * static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            // The weights are taken at the middle of each step and add up to one: for n = 4 the
            // incoming part has 0.125, 0.375, 0.625 and 0.875.
            const float w = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
            for (int c = 0; c < 2; ++c)
                m_pending[2 * i + c] = m_workA[2 * i + c] * (1.0f - w) + m_workB[2 * i + c] * w;
        }
        m_pendingPos = 0;
        m_pendingStart = m_vpos;
        m_afterPending = loop.start;
        // Goes one level deep at most, since the pending seam is now served at the top.
        if (n > 0) return readSegment(stereo, maxFrames, position);
        sourceRestart(loop.start);
        m_vpos = loop.start;
    }
    std::int64_t limit = maxFrames;
    // Stops the run where the seam begins, or the exact test above would miss it: in the same
    // loop, from 49000 at most 744 frames are read. Inside the last x frames the run goes up to
    // the loop's end.
    if (loop.on && m_vpos < loop.end) limit = (m_vpos < loop.end - x ? loop.end - x : loop.end) - m_vpos;
    // After a full seam both already agree, and the source goes on without a seek.
    if (m_readPos != m_vpos) sourceRestart(m_vpos);
    int n = sourceRead(stereo, static_cast<int>(std::min<std::int64_t>(limit, maxFrames)));
    if (n == 0) {
        // Having found nothing at the loop's start itself, jumping there again would change
        // nothing, so this counts as the end.
        if (!loop.on || m_vpos == loop.start) return 0;
        sourceRestart(loop.start);
        m_vpos = loop.start;
        m_fadeIn = AudioPlayRecLooper::kLoopFadeFrames;
        n = sourceRead(stereo, static_cast<int>(std::min<std::int64_t>(loop.end - x - loop.start, maxFrames)));
        if (n == 0) return 0;
    }
    position = m_vpos;
    // Without room for a crossfade (a loop from the clip's start), the seam dips briefly instead of clicking.
    if (loop.on && x == 0) {
        const std::int64_t fadeFrom = loop.end - AudioPlayRecLooper::kLoopFadeFrames;
        for (int i = 0; i < n; ++i) {
            const std::int64_t p = m_vpos + i;
            if (p >= fadeFrom && p < loop.end) {
                // With 99 fade frames the gain would fall from 0.99 to 0.01 at the loop's last
                // frame, without reaching zero.
                const float g = static_cast<float>(loop.end - p) / (AudioPlayRecLooper::kLoopFadeFrames + 1);
                stereo[2 * i] *= g;
                stereo[2 * i + 1] *= g;
            }
        }
    }
    // The mirror image after a jump, rising from 0.01 to 0.99 in the same example. m_fadeIn keeps
    // the rest of the fade for the next run if this one is too short.
    for (int i = 0; i < n && m_fadeIn > 0; ++i, --m_fadeIn) {
        const float g = 1.0f - static_cast<float>(m_fadeIn) / (AudioPlayRecLooper::kLoopFadeFrames + 1);
        stereo[2 * i] *= g;
        stereo[2 * i + 1] *= g;
    }
    m_vpos += n;
    return n;
}

bool ClipPlayer::pushChunk(const float* stereo, int frames, double position, double step, bool end) {
    // The samples go in before their description, because render reads them as soon as it has
    // popped the chunk.
    if (m_frames.write(std::span<const float>(stereo, 2 * static_cast<std::size_t>(frames))) !=
        2 * static_cast<std::size_t>(frames))
        return false;
    Chunk c;
    c.loadGen = m_fillLoad;
    c.locateSeq = m_seenSeq;
    c.frames = static_cast<std::uint32_t>(frames);
    c.end = end;
    c.position = position;
    c.step = step;
    if (!m_chunks.push(c)) return false;
    // Counts frames for ready, so it is raised only once the chunk can be played.
    m_freshPushed.add(frames);
    return true;
}

bool ClipPlayer::produceStraight() {
    std::int64_t position = 0;
    const int n = readSegment(m_work.data(), AudioPlayRecLooper::kChunkFrames, position);
    if (n == 0) {
        m_ended = true;
        // An empty chunk marks the end and carries the final position. With m_ended set, fill
        // makes nothing more until a restart.
        return pushChunk(m_work.data(), 0, static_cast<double>(m_vpos), 1.0, true);
    }
    return pushChunk(m_work.data(), n, static_cast<double>(position), 1.0, false);
}

bool ClipPlayer::produceStretched() {
    const double ratio = std::clamp(m_owner.m_stretchRatio.load(), 0.05, 20.0);
    const double pitch = std::pow(2.0, std::clamp(m_owner.m_pitchCents.load(), -4800.0, 4800.0) / 1200.0);
    // A new ratio or pitch is applied as the stretcher runs, without a restart, so frames already
    // queued still play at the old speed.
    if (std::abs(m_stretcher->getTimeRatio() - ratio) > 1e-9) m_stretcher->setTimeRatio(ratio);
    if (std::abs(m_stretcher->getPitchScale() - pitch) > 1e-9) m_stretcher->setPitchScale(pitch);
    const double step = 1.0 / ratio;
    const int want = AudioPlayRecLooper::kChunkFrames;
    // The clip's last frames come out of the stretcher only behind more input: once the clip has ended, silence
    // follows it until the output has reached the clip's end, and what comes after that is dropped.
    const auto clipEnd = static_cast<double>(m_clipLength);
    // Half a step of tolerance absorbs the rounding built up in m_outPos.
    if (m_stretchInputEnded && m_outPos >= clipEnd - 0.5 * step) {
        m_ended = true;
        return pushChunk(m_work.data(), 0, clipEnd, step, true);
    }
    for (int calls = 0; m_stretcher->available() < want && calls < kMaxStretchCalls; ++calls) {
        const std::size_t required = std::max<std::size_t>(m_stretcher->getSamplesRequired(), 1);
        // m_work holds one chunk, so a larger need is met over several calls. At least one frame
        // is fed, even if the stretcher asks for none.
        const int ask = static_cast<int>(std::min<std::size_t>(required, static_cast<std::size_t>(want)));
        std::int64_t position = 0;
        const int n = m_stretchInputEnded ? 0 : readSegment(m_work.data(), ask, position);
        if (n == 0) {
            m_stretchInputEnded = true;
            std::fill_n(m_planar[0].begin(), ask, 0.0f);
            std::fill_n(m_planar[1].begin(), ask, 0.0f);
            const float* in[2] = {m_planar[0].data(), m_planar[1].data()};
            m_stretcher->process(in, static_cast<std::size_t>(ask), false);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            m_planar[0][static_cast<std::size_t>(i)] = m_work[2 * static_cast<std::size_t>(i)];
            m_planar[1][static_cast<std::size_t>(i)] = m_work[2 * static_cast<std::size_t>(i) + 1];
        }
        const float* in[2] = {m_planar[0].data(), m_planar[1].data()};
        m_stretcher->process(in, static_cast<std::size_t>(n), false);
    }
    const int available = m_stretcher->available();
    if (available <= 0) {
        // No output yet is not the end: fill stops for now and tries again at its next turn.
        if (!m_stretchInputEnded) return false;
        m_ended = true;
        return pushChunk(m_work.data(), 0, m_outPos, step, true);
    }
    float* out[2] = {m_planar[0].data(), m_planar[1].data()};
    int got = static_cast<int>(m_stretcher->retrieve(out, static_cast<std::size_t>(std::min(available, want))));
    int from = 0;
    if (m_dropOutput > 0) {
        // If 700 frames are to be dropped and 512 came, all 512 go and 188 are left for the next
        // call.
        from = static_cast<int>(std::min<std::int64_t>(m_dropOutput, got));
        m_dropOutput -= from;
    }
    if (m_stretchInputEnded) {
        // Nothing past the clip's end.
        const auto left = static_cast<int>(std::max(0.0, std::ceil((clipEnd - m_outPos) / step - 0.5)));
        got = std::min(got, from + left);
    }
    // Output positions follow the clip at the playback speed, wrapping with the loop.
    const Loop loop = currentLoop();
    int done = from;
    while (done < got) {
        int run = got - done;
        if (loop.on && m_outPos < static_cast<double>(loop.end)) {
            // A chunk must not cross the loop's end, as render computes positions in a straight
            // line from its first frame. From 999 to an end at 1000 with a step of 0.5, the run is
            // 2 frames.
            const auto toEnd = static_cast<int>(std::ceil((static_cast<double>(loop.end) - m_outPos) / step));
            run = std::clamp(toEnd, 1, run);
        }
        for (int i = 0; i < run; ++i) {
            m_work[2 * static_cast<std::size_t>(i)] = m_planar[0][static_cast<std::size_t>(done + i)];
            m_work[2 * static_cast<std::size_t>(i) + 1] = m_planar[1][static_cast<std::size_t>(done + i)];
        }
        if (!pushChunk(m_work.data(), run, m_outPos, step, false)) return false;
        m_outPos += run * step;
        // The overshoot is carried over to avoid drift: for a loop from 200 to 1000, position
        // 1000.25 becomes 200.25.
        if (loop.on && m_outPos >= static_cast<double>(loop.end))
            m_outPos = static_cast<double>(loop.start) + (m_outPos - static_cast<double>(loop.end));
        done += run;
    }
    return true;
}

void ClipPlayer::fill() {
    const std::uint32_t seq = m_locateSeq.load(std::memory_order_acquire);
    if (seq != m_seenSeq) {
        m_seenSeq = seq;
        // Reset before m_filledSeq is published below, so that ready can't count frames of the old
        // position as new ones.
        m_freshPushed.store(0);
        restart(m_locateTarget.load());
    } else if (stretching() != m_wasStretching) {
        // Switching modes keeps what is queued and goes on behind it. Coming from the stretcher
        // that point is m_outPos, since m_vpos has already run ahead of what was heard.
        restart(m_wasStretching ? m_outPos : static_cast<double>(m_vpos));
    }
    m_filledSeq.store(m_seenSeq, std::memory_order_release);
    m_fillEnded.store(m_ended);
    const std::size_t room = 2 * static_cast<std::size_t>(AudioPlayRecLooper::kChunkFrames);
    // Asks for room for a full chunk of samples and for several descriptions, since a stretched
    // chunk may be split where the loop wraps.
    while (!m_ended && m_frames.writable() >= room && m_chunks.writable() >= 16 && !m_quit.load()) {
        // A newer locate makes further frames useless, so the next turn starts from its target
        // instead.
        if (m_locateSeq.load(std::memory_order_acquire) != m_seenSeq) return;
        const bool ok = m_wasStretching ? produceStretched() : produceStraight();
        if (!ok) return;
    }
    m_fillEnded.store(m_ended);
}

}  // namespace QuilAudio
