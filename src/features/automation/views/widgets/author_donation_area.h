#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::automation {

// The donation area of a public script's or template's preview: for the
// viewer's own item (or one without an owner) the notice that donations are
// not set up; otherwise a small progress indicator until the owner's profile
// is there, then the "buy me a coffee" button, which opens DonationDialog for
// the owner and never the tip service itself.
class AuthorDonationArea : public QWidget {
    Q_OBJECT
public:
    AuthorDonationArea(state::ProviderContainer& container, std::optional<QString> ownerId,
                       std::optional<QString> viewerId, QWidget* parent = nullptr);

private:
    void rebuild();

    state::ProviderContainer& container_;
    std::optional<QString> ownerId_;
    bool own_;
};

} // namespace vantorel::automation
