#include "app/AppWindows.h"

#include "app/MainForm.h"
#include "tabledef/AddField.h"
#include "tabledef/AddTable.h"
#include "tabledef/SetSize.h"

AppWindows::AppWindows(Prompts& prompts)
    : MainF(std::make_unique<TMainF>(prompts)),
      AddTableForm(std::make_unique<TAddTableForm>(prompts, MainF.get())),
      AddFieldForm(std::make_unique<TAddFieldForm>(prompts, MainF.get())),
      SetFieldFrm(std::make_unique<TSetFieldFrm>(prompts, MainF.get())) {
    AddTableForm->AddFieldForm = AddFieldForm.get();
    AddFieldForm->SetFieldFrm = SetFieldFrm.get();
    MainF->setDialogs(AddTableForm.get(), AddFieldForm.get());
}

AppWindows::~AppWindows() {
    MainF->setDialogs(nullptr, nullptr);
    AddFieldForm->SetFieldFrm = nullptr;
    AddTableForm->AddFieldForm = nullptr;
    SetFieldFrm.reset();
    AddFieldForm.reset();
    AddTableForm.reset();
}
