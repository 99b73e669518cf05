import QtQuick
import Varnel

// The options card: its place in the column is kept; the option check boxes
// and the auto-sort settings come with the scheduler.
Card {
    objectName: "optionsSection"
    padding: 20
}
