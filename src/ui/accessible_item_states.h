#pragma once

// Qt Quick (as of 6.4) tells screen readers neither that an item is disabled
// nor whether a drop-down's list is open: a disabled button reads as an
// ordinary button. This adds both states to the accessible interface of
// every item, and sends their changes. Call before any QML is loaded.
void installAccessibleItemStates();
