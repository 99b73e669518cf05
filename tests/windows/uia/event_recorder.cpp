/*
 * Turns UI Automation callbacks into a time-stamped list that a test can count, copy or wait on.
 * listenTo registers this one object for the events; the callbacks read the sender and hand the
 * result to record, which drops a repeated focus report, appends the rest and wakes
 * waitForFocusEvents. Callbacks can come on other threads, so m_mutex guards the list. Call stop
 * before the recorder is destroyed, as COM's references do not keep it alive.
 */
#include "event_recorder.h"

#include <chrono>
#include <cstdio>

namespace {
// A focus change reaches both handlers on Windows: the second report of the
// same element this soon after the first is the same change.
constexpr ULONGLONG sameChangeMs = 250;

void say(const char *what, HRESULT result)
{
    if (SUCCEEDED(result))
        std::printf("   %s: registered\n", what);
    else if (result == E_NOTIMPL)
        std::printf("   %s: not served by this UI Automation (E_NOTIMPL)\n", what);
    else
        std::printf("   %s: refused (%s)\n", what, hresultText(result).c_str());
    std::fflush(stdout);
}
} // namespace

EventRecorder::EventRecorder(const UiaAccess &uia)
    : m_uia(uia)
    , m_startMs(GetTickCount64())
{
}

void EventRecorder::listenTo(IUIAutomationElement *window, bool notificationsAndNames)
{
    // Set before any handler is registered, as recordFocus reads it without the lock.
    m_window = window;
    IUIAutomation *automation = m_uia.automation();
    say("focus events on the window",
        automation->AddAutomationEventHandler(UIA_AutomationFocusChangedEventId, window, TreeScope_Subtree,
                                              nullptr, this));
    say("focus events of the desktop", automation->AddFocusChangedEventHandler(nullptr, this));
    if (!notificationsAndNames)
        return;
    // Notifications need IUIAutomation5; where the system lacks it, the failed query's result is
    // what gets reported.
    ComPtr<IUIAutomation5> automation5;
    HRESULT result = automation->QueryInterface(IID_PPV_ARGS(&automation5));
    if (SUCCEEDED(result))
        result = automation5->AddNotificationEventHandler(window, TreeScope_Subtree, nullptr, this);
    say("notifications", result);
    PROPERTYID name = UIA_NamePropertyId;
    say("name changes", automation->AddPropertyChangedEventHandlerNativeArray(window, TreeScope_Subtree, nullptr,
                                                                               this, &name, 1));
}

void EventRecorder::stop()
{
    // Removes every handler registered through this automation object, not just this recorder's.
    m_uia.automation()->RemoveAllEventHandlers();
}

size_t EventRecorder::count() const
{
    std::lock_guard lock(m_mutex);
    return m_events.size();
}

std::vector<RecordedEvent> EventRecorder::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

size_t EventRecorder::focusCount() const
{
    std::lock_guard lock(m_mutex);
    size_t focus = 0;
    for (const auto &event : m_events)
        focus += event.kind == RecordedEvent::Focus;
    return focus;
}

bool EventRecorder::waitForFocusEvents(size_t seen, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // The lock is released while waiting, so record can append. The count starts from the first
    // event: with seen = 2, a third focus event that came before the call returns true at once.
    // Take seen from focusCount, not count.
    return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t focus = 0;
        for (const auto &event : m_events)
            focus += event.kind == RecordedEvent::Focus;
        return focus > seen;
    });
}

void EventRecorder::record(RecordedEvent event)
{
    {
        std::lock_guard lock(m_mutex);
        if (event.kind == RecordedEvent::Focus) {
            // Compares with the latest focus event only, skipping other kinds. After focus on a
            // button at 1000 ms and a name change at 1050, the same button at 1100 is dropped (100
            // < 250), but at 1250 it is kept. Focus going from A to B and back to A is kept
            // however quick.
            for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
                if (it->kind != RecordedEvent::Focus)
                    continue;
                if (event.atMs - it->atMs < sameChangeMs && describe(it->element) == describe(event.element))
                    return;
                break;
            }
        }
        m_events.push_back(std::move(event));
    }
    // Called after the lock is released, so a woken waiter can take it at once.
    m_arrived.notify_all();
}

void EventRecorder::recordFocus(IUIAutomationElement *sender)
{
    if (!sender)
        return;
    // The desktop's handler hears every program; only this window counts.
    if (m_window) {
        VARIANT own, theirs;
        VariantInit(&own);
        VariantInit(&theirs);
        // TRUE asks for no default value, so an unsupported process id fails the VT_I4 check
        // instead of passing as 0. An event whose process cannot be told is kept.
        const bool known =
            SUCCEEDED(m_window->GetCurrentPropertyValueEx(UIA_ProcessIdPropertyId, TRUE, &own)) &&
            SUCCEEDED(sender->GetCurrentPropertyValueEx(UIA_ProcessIdPropertyId, TRUE, &theirs)) &&
            own.vt == VT_I4 && theirs.vt == VT_I4;
        if (known && own.lVal != theirs.lVal)
            return;
    }
    record({RecordedEvent::Focus, m_uia.read(sender), {}, nowMs()});
}

HRESULT EventRecorder::HandleFocusChangedEvent(IUIAutomationElement *sender)
{
    recordFocus(sender);
    return S_OK;
}

HRESULT EventRecorder::HandleAutomationEvent(IUIAutomationElement *sender, EVENTID eventId)
{
    if (eventId == UIA_AutomationFocusChangedEventId)
        recordFocus(sender);
    return S_OK;
}

HRESULT EventRecorder::HandleNotificationEvent(IUIAutomationElement *sender, NotificationKind, NotificationProcessing,
                                               BSTR text, BSTR)
{
    // The time is taken before the element is read, so a slow read does not shift it.
    RecordedEvent event{RecordedEvent::Notification, {}, {}, nowMs()};
    if (sender)
        event.element = m_uia.read(sender);
    if (text)
        event.text.assign(text, SysStringLen(text));
    record(std::move(event));
    return S_OK;
}

HRESULT EventRecorder::HandlePropertyChangedEvent(IUIAutomationElement *sender, PROPERTYID property, VARIANT value)
{
    if (property != UIA_NamePropertyId)
        return S_OK;
    RecordedEvent event{RecordedEvent::NameChange, {}, {}, nowMs()};
    if (sender)
        event.element = m_uia.read(sender);
    if (value.vt == VT_BSTR && value.bstrVal)
        event.text.assign(value.bstrVal, SysStringLen(value.bstrVal));
    record(std::move(event));
    return S_OK;
}

ULONG EventRecorder::AddRef()
{
    return ULONG(InterlockedIncrement(&m_references));
}

ULONG EventRecorder::Release()
{
    // Owned by the program; COM's references only keep count.
    return ULONG(InterlockedDecrement(&m_references));
}

HRESULT EventRecorder::QueryInterface(REFIID riid, void **object)
{
    // Each base brings its own IUnknown, so one must be chosen; COM requires the same pointer at
    // every query for IUnknown.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IUIAutomationFocusChangedEventHandler))
        *object = static_cast<IUIAutomationFocusChangedEventHandler *>(this);
    else if (riid == __uuidof(IUIAutomationEventHandler))
        *object = static_cast<IUIAutomationEventHandler *>(this);
    else if (riid == __uuidof(IUIAutomationNotificationEventHandler))
        *object = static_cast<IUIAutomationNotificationEventHandler *>(this);
    else if (riid == __uuidof(IUIAutomationPropertyChangedEventHandler))
        *object = static_cast<IUIAutomationPropertyChangedEventHandler *>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}
