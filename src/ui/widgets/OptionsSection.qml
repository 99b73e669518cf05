import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Varnel

// The options card: the holder's two options (smart presets, dry run) and the
// auto-sort switch with its frequency and the time of the last automatic pass.
// The two options always show the holder's flags; the auto-sort values live in
// the section's own state, copied from the scheduler when the section is
// created and after every change the section makes.
Card {
    id: section
    objectName: "optionsSection"
    padding: 20

    // _OptionsSectionState: what the auto-sort controls show.
    readonly property QtObject autoSortState: QtObject {
        objectName: "_OptionsSectionState"
        // Stored name of an AutoSortFrequency ("disabled", "hourly", ...).
        property string selectedFrequency: "disabled"
        property bool autoSortEnabled: false
        property string lastRunText: "Never"
    }
    // True once the scheduler's stored settings and its last-run text are in
    // the state.
    property bool schedulerSettingsLoaded: false

    readonly property QtObject _scheduler: SortingProvider.scheduler
    // The drop-down offers every frequency but "disabled", in order.
    readonly property var _choices: _scheduler ? _scheduler.frequencies.filter(f => f.name !== "disabled") : []
    // "Every Hour" stands in while no frequency is chosen.
    readonly property int _shownChoice: {
        const shown = autoSortState.selectedFrequency === "disabled" ? "hourly" : autoSortState.selectedFrequency
        return _choices.findIndex(f => f.name === shown)
    }
    property bool _waitingForInitialize: false

    function _loadSchedulerSettings() {
        if (!_scheduler)
            return
        // The scheduler is still reading the stored settings: its values are
        // the defaults until it has.
        if (_scheduler.isInitialized)
            _copySchedulerSettings()
        else
            _waitingForInitialize = true
    }

    function _copySchedulerSettings() {
        _waitingForInitialize = false
        autoSortState.selectedFrequency = _scheduler.currentFrequency
        autoSortState.autoSortEnabled = _scheduler.isEnabled
        _scheduler.readLastRunTime()
    }

    // The state follows once the scheduler has taken the choice.
    function _updateScheduler(frequency, enabled) {
        if (!_scheduler)
            return
        _scheduler.chooseFrequency(frequency, enabled)
    }

    function _applyEnableRule(ticked) {
        if (ticked)
            _updateScheduler(autoSortState.selectedFrequency, true)
        else
            _updateScheduler("disabled", false)
    }

    Connections {
        target: section._scheduler

        function onInitializedChanged() {
            if (section._waitingForInitialize)
                section._copySchedulerSettings()
        }

        function onLastRunTimeRead(text) {
            section.autoSortState.lastRunText = text
            section.schedulerSettingsLoaded = true
        }

        // Also when the scheduler turned auto-sort off for "disabled": the
        // box shows what was asked for.
        function onFrequencyChosen(frequency, enabled) {
            section.autoSortState.selectedFrequency = frequency
            section.autoSortState.autoSortEnabled = enabled
        }
    }

    Component.onCompleted: _loadSchedulerSettings()

    // A check box before a title and a subtitle. The box always shows
    // `ticked`: a click only asks for the change, and the box follows once
    // the state has taken it.
    component CheckBoxRow: CheckBox {
        id: row
        property string subtitle
        property bool ticked
        signal changeRequested(bool value)

        checked: ticked
        nextCheckState: function() { return row.checkState }
        onClicked: row.changeRequested(!row.ticked)

        // Read out as its title and subtitle, as they stand on screen.
        Accessible.name: text
        Accessible.description: subtitle
        // Enter ticks and unticks the box as Space does.
        Keys.onReturnPressed: if (enabled) clicked()
        Keys.onEnterPressed: if (enabled) clicked()

        // Wide enough on the left for the box's own focus halo.
        FocusRing {
            visible: row.visualFocus
            parentRadius: 4
            anchors.leftMargin: -14
        }

        padding: 0
        topPadding: 8
        bottomPadding: 8
        spacing: 16
        Material.accent: AppTheme.accent

        contentItem: Column {
            leftPadding: row.indicator.width + row.spacing
            spacing: 2

            Text {
                objectName: "rowTitle"
                width: parent.width - parent.leftPadding
                text: row.text
                color: row.enabled ? AppTheme.heading : AppTheme.grey500
                font.pixelSize: 15
                font.weight: 500
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                objectName: "rowSubtitle"
                width: parent.width - parent.leftPadding
                text: row.subtitle
                color: AppTheme.grey600
                font.pixelSize: 13
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }

    component RowDivider: Item {
        Layout.fillWidth: true
        implicitHeight: 24
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 1
            color: AppTheme.grey200
        }
    }

    CheckBoxRow {
        objectName: "smartPresetsBox"
        Layout.fillWidth: true
        text: "Use Smart Presets"
        subtitle: "Automatically sort files into predefined categories"
        ticked: SortingProvider.useSmartPresets
        onChangeRequested: value => SortingProvider.toggleSmartPresets(value)
    }

    RowDivider {}

    // Usable also while a scan or sort runs; a sort decides between a dry
    // run and a real one when it starts.
    CheckBoxRow {
        objectName: "dryRunBox"
        Layout.fillWidth: true
        text: "Dry Run (Preview Only)"
        subtitle: "Preview changes without moving any files"
        ticked: SortingProvider.isDryRun
        onChangeRequested: value => SortingProvider.toggleDryRun(value)
    }

    RowDivider {}

    CheckBoxRow {
        objectName: "autoSortBox"
        Layout.fillWidth: true
        enabled: SortingProvider.hasSelectedFolder
        text: "Enable Auto-Sort"
        subtitle: SortingProvider.hasSelectedFolder ? "Automatically sort files based on schedule"
                                                    : "Select a folder first to enable auto-sort"
        ticked: section.autoSortState.autoSortEnabled
        onChangeRequested: value => section._applyEnableRule(value)
    }

    ColumnLayout {
        objectName: "frequencyBlock"
        visible: section.autoSortState.autoSortEnabled && SortingProvider.hasSelectedFolder
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 8
        spacing: 8

        // The label takes a third of the row and the box the rest, both
        // placed straight from the row's width. (A label whose share was a
        // layout hint computed from the width of the very layout placing it
        // kept the share it got while the block was hidden, a few pixels, when
        // the block first showed: the layout drops hints that change while it
        // is placing its items.)
        Item {
            id: frequencyRow
            objectName: "frequencyRow"
            Layout.fillWidth: true
            implicitHeight: frequencyBox.implicitHeight
            readonly property real gap: 12

            Text {
                id: frequencyLabel
                objectName: "frequencyLabel"
                width: (frequencyRow.width - frequencyRow.gap) / 3
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                text: "Frequency:"
                color: AppTheme.grey700
                font.pixelSize: 14
                font.weight: 500
                elide: Text.ElideRight
            }

            Rectangle {
                id: frequencyBox
                objectName: "frequencyBox"
                x: frequencyLabel.width + frequencyRow.gap
                width: frequencyRow.width - x
                height: parent.height
                implicitHeight: 48
                color: AppTheme.grey50
                // Keyboard focus shows as the theme's focused border.
                border.width: frequencyDropDown.visualFocus ? AppTheme.lightTheme.inputField.focusedBorderWidth : 1
                border.color: frequencyDropDown.visualFocus ? AppTheme.lightTheme.inputField.focusedBorderColor
                                                            : AppTheme.grey300
                radius: 8

                ComboBox {
                    id: frequencyDropDown
                    objectName: "frequencyDropDown"
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    model: section._choices
                    textRole: "label"
                    valueRole: "name"
                    currentIndex: section._shownChoice
                    font.pixelSize: 14
                    leftPadding: 0
                    rightPadding: arrow.width
                    topInset: 0
                    bottomInset: 0
                    flat: true

                    // What the box shows is the state's frequency: a choice
                    // shows (and is named) once the scheduler has taken it,
                    // never the toolkit's own index, which goes to the item
                    // picked and back to the state's at once.
                    readonly property string shownLabel: section._shownChoice >= 0
                        ? section._choices[section._shownChoice].label : ""

                    // Named with its choice, as Qt names drop-downs, so that a
                    // new choice is read out as a change of the name.
                    Accessible.name: "Frequency: " + shownLabel
                    Accessible.description: "Last run: " + section.autoSortState.lastRunText

                    background: Item {}
                    contentItem: Text {
                        text: frequencyDropDown.shownLabel
                        color: AppTheme.grey800
                        font: frequencyDropDown.font
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    indicator: MaterialIcon {
                        id: arrow
                        name: "arrow_drop_down"
                        color: AppTheme.grey700
                        x: frequencyDropDown.width - width
                        y: (frequencyDropDown.height - height) / 2
                    }
                    // The list opens over the whole box, drawn flat like the cards.
                    popup.x: -12
                    popup.width: frequencyDropDown.width + 24
                    popup.padding: 1
                    popup.topPadding: 6
                    popup.bottomPadding: 6
                    // Tall enough for every item and the padding around them,
                    // so the list never scrolls and no item is cut, however
                    // often it opens; only a window too short for it scrolls.
                    popup.height: Math.min(popup.contentItem.implicitHeight + popup.topPadding + popup.bottomPadding,
                                           frequencyDropDown.Window.height - popup.topMargin - popup.bottomMargin)
                    popup.background: Rectangle {
                        color: AppTheme.white
                        radius: 8
                        border.width: 1
                        border.color: AppTheme.grey300
                    }
                    // The style's list, named for readers as the list of
                    // frequencies.
                    popup.contentItem: ListView {
                        objectName: "frequencyList"
                        clip: true
                        implicitHeight: contentHeight
                        model: frequencyDropDown.delegateModel
                        currentIndex: frequencyDropDown.highlightedIndex
                        highlightMoveDuration: 0
                        Accessible.role: Accessible.List
                        Accessible.name: "Frequency"
                        ScrollIndicator.vertical: ScrollIndicator {
                            Accessible.ignored: true
                        }
                    }
                    delegate: ItemDelegate {
                        id: frequencyItem
                        required property var modelData
                        required property int index
                        width: ListView.view.width
                        text: modelData.label
                        font.pixelSize: 14
                        highlighted: frequencyDropDown.highlightedIndex === index
                        // The keyboard stays on the box while the list is
                        // open; readers follow the highlight as the focus.
                        Accessible.role: Accessible.ListItem
                        Accessible.name: text
                        Accessible.focusable: true
                        Accessible.focused: highlighted && frequencyDropDown.popup.visible
                        Accessible.selected: frequencyDropDown.currentIndex === index
                        ReaderFocus {
                            target: frequencyItem
                            active: frequencyItem.Accessible.focused
                        }
                        Material.foreground: frequencyDropDown.currentIndex === index ? AppTheme.accent
                                                                                     : AppTheme.grey800
                    }

                    // Also when the item shown is chosen again. The drop-down
                    // keeps showing the state until the scheduler has taken
                    // the choice.
                    onActivated: index => {
                        section._updateScheduler(section._choices[index].name, true)
                        currentIndex = Qt.binding(() => section._shownChoice)
                    }
                }

                // Linux readers pass over a new name of a drop-down: a choice
                // that the state has taken while the box has the keyboard is
                // told by the notice. Windows readers speak the new name of
                // the focused control themselves.
                Connections {
                    target: section
                    enabled: Qt.platform.os !== "windows"
                    function on_ShownChoiceChanged() {
                        if (frequencyDropDown.activeFocus)
                            choiceNotice.tell("Frequency: " + frequencyDropDown.shownLabel)
                    }
                }

                // Tells a text when it becomes visible, and holds it only
                // while it is spoken: hidden and empty afterwards, so that it
                // is never found beside the box as a second "Frequency". Draws
                // nothing.
                Item {
                    id: choiceNotice
                    objectName: "frequencyChoiceNotice"
                    visible: false
                    width: 0
                    height: 0
                    Accessible.role: Accessible.Notification
                    Accessible.name: ""
                    function tell(text) {
                        visible = false
                        choiceNotice.Accessible.name = text
                        visible = true
                        noticeSpoken.restart()
                    }
                    Timer {
                        id: noticeSpoken
                        interval: 2000
                        onTriggered: {
                            choiceNotice.visible = false
                            choiceNotice.Accessible.name = ""
                        }
                    }
                }
            }
        }

        Text {
            objectName: "lastRunText"
            Layout.fillWidth: true
            text: "Last run: " + section.autoSortState.lastRunText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: AppTheme.grey500
            font.pixelSize: 12
            font.italic: true
            textFormat: Text.PlainText
        }
    }
}
