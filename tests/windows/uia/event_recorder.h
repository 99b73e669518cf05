#pragma once

// Records the events a screen reader is sent about one window: focus changes,
// notifications and name changes, each with the time it came. Registered both
// on the window and, for the focus, globally, as readers do; Wine 10 delivers
// focus events registered on the window only and answers E_NOTIMPL for the
// notification and property handlers, which Windows delivers.

#include "uia_access.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

struct RecordedEvent
{
    enum Kind { Focus, Notification, NameChange } kind;
    ElementInfo element;
    std::wstring text;   // the notification's text, or the new name
    ULONGLONG atMs = 0;  // since the recorder was made
};

class EventRecorder : public IUIAutomationFocusChangedEventHandler,
                      public IUIAutomationEventHandler,
                      public IUIAutomationNotificationEventHandler,
                      public IUIAutomationPropertyChangedEventHandler
{
public:
    explicit EventRecorder(const UiaAccess &uia);

    // Registers every handler the system takes for the window's subtree and
    // says on stdout which it answered.
    void listenTo(IUIAutomationElement *window, bool notificationsAndNames);
    void stop();

    // The number of events so far, and a copy of them.
    size_t count() const;
    std::vector<RecordedEvent> events() const;
    // Waits until more than `seen` focus events came, up to timeoutMs.
    bool waitForFocusEvents(size_t seen, int timeoutMs) const;
    size_t focusCount() const;
    ULONGLONG nowMs() const { return GetTickCount64() - m_startMs; }

    // IUnknown
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override;
    // The handlers
    HRESULT STDMETHODCALLTYPE HandleFocusChangedEvent(IUIAutomationElement *sender) override;
    HRESULT STDMETHODCALLTYPE HandleAutomationEvent(IUIAutomationElement *sender, EVENTID eventId) override;
    HRESULT STDMETHODCALLTYPE HandleNotificationEvent(IUIAutomationElement *sender, NotificationKind kind,
                                                      NotificationProcessing processing, BSTR text,
                                                      BSTR activityId) override;
    HRESULT STDMETHODCALLTYPE HandlePropertyChangedEvent(IUIAutomationElement *sender, PROPERTYID property,
                                                         VARIANT value) override;

private:
    void recordFocus(IUIAutomationElement *sender);
    void record(RecordedEvent event);

    const UiaAccess &m_uia;
    ComPtr<IUIAutomationElement> m_window;
    ULONGLONG m_startMs;
    LONG m_references = 1;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<RecordedEvent> m_events;
};
