#pragma once

namespace ov {

/// What the tuner and analysis pages know when they decide what lies behind their displays.
struct VideoBackgroundFacts {
    bool recordingVideo = false;  ///< a video take runs
    bool playingVideo = false;    ///< a loaded movie plays
    bool videoLoaded = false;     ///< a movie is loaded
    bool recordingAudio = false;  ///< an audio take runs
    bool videoMode = false;       ///< the recorder's side bar is in its video mode
    bool recordPopover = false;   ///< the record panel is open over the page
    bool cameraShown = false;     ///< the page holds the camera now
};

enum class VideoBackground {
    Camera,     ///< the live camera behind the displays, which turn see-through
    Movie,      ///< the loaded movie's picture, the camera given back
    TakeDown,   ///< the camera given back, the displays as they are without a picture
    Plain,      ///< the displays as they are without a picture; the camera (if held) keeps running behind
    Unchanged,  ///< whatever shows stays
};

/// Which of them, tested in this order: the camera while a video take runs, or in video mode with no movie loaded
/// (unless the record panel is open); the movie in video mode while one is loaded or plays and nothing records;
/// otherwise the camera is given back once neither a video take nor the video mode wants it, the plain page shows
/// under the record panel or when nothing records, plays or is in video mode, and in the cases left (something
/// records or plays, or video mode has nothing to show) the page stays as it is.
constexpr VideoBackground videoBackgroundFor(const VideoBackgroundFacts& f) {
    if ((f.recordingVideo || (f.videoMode && !f.videoLoaded)) && !f.recordPopover) return VideoBackground::Camera;
    if ((f.playingVideo || f.videoLoaded) && f.videoMode && !f.recordPopover && !f.recordingVideo && !f.recordingAudio)
        return VideoBackground::Movie;
    if (f.cameraShown && !f.recordingVideo && !f.videoMode) return VideoBackground::TakeDown;
    if (f.recordPopover || (!f.recordingVideo && !f.playingVideo && !f.videoMode)) return VideoBackground::Plain;
    return VideoBackground::Unchanged;
}

}  // namespace ov
