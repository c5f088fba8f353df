#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QVariant>

class ManagedObjectContext;

// Every destination of the context in menu order (by `order`), each an object of all the
// attributes it holds; images as Base64 PNG, binary values as Base64, dates in ISO 8601.
QJsonArray destinationsAsJson(ManagedObjectContext *context);
// One attribute value as JSON, by the rules above.
QJsonValue jsonValueOf(const QVariant &value);
