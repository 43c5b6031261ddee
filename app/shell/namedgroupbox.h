#pragma once

#include <QGroupBox>

// A group box that the skin styles by its object name. The box is made with the name and
// styled again at once: a group box sizes its frame when made, and under the plain group box
// rule it would keep a title's room that the skin gives an untitled named box none of.
QGroupBox* NamedGroupBox(const QString& name, QWidget* parent);
