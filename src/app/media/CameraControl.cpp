/*
 * Shares one camera device among counted users. The first start() opens it and the last stop()
 * closes it; in between, the device pushes pictures into cameraFrame(), which keeps the newest for
 * latestFrame() and passes each to the attached take. The camera's thread and the main thread meet
 * in the slot, the take and the loss reason, all under m_lock, and in a few atomics.
 */
#include "app/media/CameraControl.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

#include "media/MovieWriter.h"

namespace ov {

CameraControl::CameraControl(CameraDevice& device) : m_device(device), m_cameras(device.cameras()) {
    m_device.setListChangedHandler([this] {
        m_cameras = m_device.cameras();
        if (onChanged) onChanged();
    });
}

// m_alive goes false first, so a notice still queued by cameraStopped() does nothing. The list
// handler captures `this` and must be cleared too.
CameraControl::~CameraControl() {
    m_alive->store(false);
    m_device.setListChangedHandler({});
    m_device.close();
}

CameraRequest CameraControl::requestFor(VideoQuality quality) {
    switch (quality) {
        case VideoQuality::Low:
            return {"", 640, 360, 30.0};
        case VideoQuality::Medium:
            return {"", 1280, 720, 30.0};
        case VideoQuality::High:
            break;
    }
    return {"", 1920, 1080, 30.0};
}

bool CameraControl::hasFlash() const {
    const std::vector<CameraInfo>& list = cameras();
    const auto it = std::find_if(list.begin(), list.end(), [&](const CameraInfo& c) { return c.id == m_cameraId; });
    if (it != list.end()) return it->hasFlash;
    return !list.empty() && list.front().hasFlash;
}

bool CameraControl::open(std::string* reason) {
    CameraRequest request = requestFor(m_quality);
    const std::vector<CameraInfo>& list = cameras();
    // An id that is empty or no longer listed falls back to the first camera, and that choice is
    // kept for later opens.
    if (std::none_of(list.begin(), list.end(), [&](const CameraInfo& c) { return c.id == m_cameraId; }))
        m_cameraId = list.empty() ? std::string{} : list.front().id;
    request.id = m_cameraId;
    // Reset before the device opens, because pictures or a loss may arrive from then on and a
    // later reset would erase them.
    m_lost.store(false);
    m_frames.store(0);
    {
        std::lock_guard lock(m_lock);
        m_latest.reset();
        m_lostReason.clear();
    }
    std::string why;
    const CameraError error = list.empty() ? CameraError::NoCamera : m_device.open(request, *this, why);
    if (error == CameraError::None) {
        m_error.clear();
        return true;
    }
    m_error = cameraErrorText(error);
    if (!why.empty() && error != CameraError::NoCamera) m_error += ": " + why;
    if (reason) *reason = m_error;
    return false;
}

bool CameraControl::start(std::string* reason) {
    // With users left but the device closed, this falls through and opens it again. A failed open
    // leaves the count alone, so it needs no stop().
    if (m_users > 0 && m_device.isOpen()) {
        ++m_users;
        return true;
    }
    if (!open(reason)) return false;
    ++m_users;
    return true;
}

void CameraControl::stop() {
    if (m_users == 0) return;
    if (--m_users > 0) return;
    m_device.close();
    m_flash = false;
}

bool CameraControl::switchToNext(std::string* reason) {
    const std::vector<CameraInfo>& list = cameras();
    if (list.size() < 2) return false;
    auto it = std::find_if(list.begin(), list.end(), [&](const CameraInfo& c) { return c.id == m_cameraId; });
    const std::string previous = m_cameraId;
    // Wraps around: of A, B, C, the one after C is A; an unknown id also gives A.
    m_cameraId = (it == list.end() || std::next(it) == list.end()) ? list.front().id : std::next(it)->id;
    if (m_users == 0) return true;
    m_device.close();
    m_flash = false;
    if (open(reason)) return true;
    m_cameraId = previous;
    // Success here clears m_error, so only `reason` still tells why the switch failed.
    open(nullptr);
    return false;
}

bool CameraControl::setFlash(bool on) {
    if (!m_device.setFlash(on)) return false;
    m_flash = on;
    return true;
}

std::shared_ptr<const VideoFrame> CameraControl::latestFrame() const {
    std::lock_guard lock(m_lock);
    return m_latest;
}

void CameraControl::attachTake(std::shared_ptr<MovieWriter> take) {
    std::lock_guard lock(m_lock);
    m_take = std::move(take);
}

std::string CameraControl::lostReason() const {
    std::lock_guard lock(m_lock);
    return m_lostReason;
}

void CameraControl::cameraFrame(const std::shared_ptr<const VideoFrame>& frame) {
    std::shared_ptr<MovieWriter> take;
    {
        std::lock_guard lock(m_lock);
        m_latest = frame;
        take = m_take;
    }
    m_frames.fetch_add(1);
    // Called outside the lock so that a slow writer can't hold up latestFrame(). The local pointer
    // keeps the take alive, so one last picture may reach it after attachTake() has replaced it.
    if (take) take->pushFrame(frame);
}

void CameraControl::cameraStopped(CameraError error, const std::string& reason) {
    {
        std::lock_guard lock(m_lock);
        m_lostReason = std::string(cameraErrorText(error)) + (reason.empty() ? "" : ": " + reason);
    }
    // Set after the reason is stored, so whoever sees lost() finds the reason in place.
    m_lost.store(true);
    // Told on the main thread, unless this control is gone by then.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [this, alive = m_alive] {
                if (alive->load() && onChanged) onChanged();
            },
            Qt::QueuedConnection);
    }
}

}  // namespace ov
