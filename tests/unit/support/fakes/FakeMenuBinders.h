/*
 * Lets a test see the menu the core bound and choose items from it. Each binder shares a Binding
 * with the factory's list: Attach and Refresh write the current menu into it, and Click sends the
 * choice to the form recorded there.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace tw::test {

class FakeMenuBinders final : public IMenuBinderFactory {
public:
    struct Binding {
        IMenuEvents* Form = nullptr;
        MenuItem Root;
        bool Attached = false;
        int Refreshes = 0;
    };
    class Binder final : public ITrayMenuBinder {
    public:
        explicit Binder(std::shared_ptr<Binding> binding) : binding_(std::move(binding)) {}
        // The Binding outlives its binder through the shared pointer, so tests can still read it.
        // Clearing the flag stops Click from calling a form that may be gone.
        ~Binder() override { binding_->Attached = false; }
        int32_t Attach(IMenuEvents& form, ITrayIcon& /*icon*/, const MenuItem& root) override {
            binding_->Form = &form;
            binding_->Root = root;
            binding_->Attached = true;
            return 0;
        }
        void Refresh(const MenuItem& root) override {
            binding_->Root = root;
            ++binding_->Refreshes;
        }

    private:
        std::shared_ptr<Binding> binding_;
    };

    std::unique_ptr<ITrayMenuBinder> CreateMenuBinder() override {
        Bindings.push_back(std::make_shared<Binding>());
        return std::make_unique<Binder>(Bindings.back());
    }
    // The user chooses an item of the bound menu.
    void Click(const std::u16string& control, int16_t index) {
        // Goes to the newest binder, so at least one must have been created.
        Binding& binding = *Bindings.back();
        if (binding.Attached) {
            binding.Form->MenuClick(control, index);
        }
    }
    std::vector<std::shared_ptr<Binding>> Bindings;
};

}  // namespace tw::test
