#include "platform/mdi.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "platform/app.h"

MdiForm::MdiForm(QWidget* parent) : Form(parent)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    area_ = new QMdiArea(this);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout_->addWidget(area_);
}

MdiChildForm::MdiChildForm(QWidget* parent) : Form(parent) {}

void MdiChildForm::setMdiParent(MdiForm& parent)
{
    if (sub_)
        return;
    parent_ = &parent;
    sub_ = parent.area()->addSubWindow(this);
    // Its frame draws its own icon, which else is the toolkit's.
    sub_->setWindowIcon(App::icon());
    // The subwindow lives as long as the child: the child's close box asks the
    // child (its unload may refuse), and an unloaded child takes its frame along.
    sub_->setAttribute(Qt::WA_DeleteOnClose, false);
    // The frame is no stop of its own: Tab goes round the child's controls,
    // and from the last one straight to the first, which a reader announces.
    // A click on the frame still activates the child.
    sub_->setFocusPolicy(Qt::ClickFocus);
    connect(this, &QObject::destroyed, sub_, &QObject::deleteLater);
}

void MdiChildForm::Show()
{
    if (!sub_) {
        Form::Show();
        return;
    }
    sub_->show();
    show();
    parent_->Show();
    parent_->area()->setActiveSubWindow(sub_);
}

void MdiChildForm::Hide()
{
    if (!sub_) {
        Form::Hide();
        return;
    }
    sub_->hide();
    Form::Hide();
}
