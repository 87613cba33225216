#pragma once

#include "platform/device/Gallery.h"

#include <QString>

// A scriptable picture library: the picker stays open until the test picks or cancels. It
// installs itself while it lives and puts the desktop's form back when it goes.
namespace zb::device::test {

class FakePictureLibrary final : public PictureLibrary {
public:
    FakePictureLibrary() { setPictureLibrary(this); }
    ~FakePictureLibrary() override
    {
        if (&pictureLibrary() == this)
            setPictureLibrary(nullptr);
    }

    bool canBrowse() const override { return browsable; }
    void browse(Picked picked) override
    {
        ++opens;
        m_picked = std::move(picked);
    }

    bool pickerOpen() const { return bool(m_picked); }
    void pick(const QString& path) { std::exchange(m_picked, {})(path); }
    void cancel() { std::exchange(m_picked, {})(std::nullopt); }

    bool browsable = true;
    int opens = 0;

private:
    Picked m_picked;
};

} // namespace zb::device::test
