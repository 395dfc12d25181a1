#pragma once

class QWidget;

namespace Digest {

class TCommonDigest;

/// A digest that shows itself, as its frame sees it: the core digest whose operations the frame's
/// commands call, and the few commands that only a digest with a window of its own has. The frame
/// keeps no state of the digest's; every command is one call through this.
class TDigestView {
public:
    TDigestView() = default;
    TDigestView(const TDigestView&) = delete;
    TDigestView& operator=(const TDigestView&) = delete;
    virtual ~TDigestView();

    /// The digest the commands run on.
    virtual TCommonDigest& Core() = 0;
    /// Chooses the current record: the host form closes with OK (Cancel when there are no rows).
    virtual void ChooseRecord() = 0;
    /// Closes the host form with Cancel.
    virtual void CloseHost() = 0;
    /// Empties the editors of the quick-locate bar.
    virtual void ClearFastLocate() = 0;
    /// The form the digest is shown on; nullptr when it cannot be told.
    virtual QWidget* HostForm() const = 0;
    /// Whether that form is the digest's own (built without a caller's control).
    virtual bool HasOwnWindow() const { return true; }
    /// Whether the digest keeps settings of its own that can be deleted.
    virtual bool HasSavedSettings() const { return false; }
    /// Deletes those settings.
    virtual void DeleteSavedSettings() {}
};

} // namespace Digest
