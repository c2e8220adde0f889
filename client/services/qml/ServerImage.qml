import QtQuick
import Elvent.Services

// An image whose address comes from the server. It loads by itself only from
// the instance's own origin; an image of another origin stays out (`blocked`,
// naming `blockedHost`) until allow() is called, which the view does when the
// person asks for it; a local file or another scheme never loads.
Image {
    id: image
    property string address
    // Empty: the signed-in instance's.
    property string baseUrl
    readonly property var decision: {
        ImageGate.revision;
        return ImageGate.decide(image.address, image.baseUrl);
    }
    readonly property bool blocked: decision.blocked
    readonly property string blockedHost: decision.host
    function allow() { ImageGate.allow(image.decision.url) }

    source: decision.source
    asynchronous: true
}
