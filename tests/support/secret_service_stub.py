#!/usr/bin/python3
# A small Secret Service (org.freedesktop.secrets) for tests: one collection,
# the default, holding items in memory, with plain sessions only. It can be
# locked; each unlock then goes through a prompt that a test answers: after
# a delay, as a person typing the password would, or dismissed. Driven
# through org.elvent.test.SecretStub on /org/freedesktop/secrets:
#   SetPrompt(u delay_ms, b dismiss)   how the next prompts answer
#   LockAll() / UnlockAll()             locks or unlocks the collection, as
#                                       another program would
#   Prompts() -> u                      prompts shown so far
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS = 'org.freedesktop.secrets'
ROOT = '/org/freedesktop/secrets'
COLLECTION = ROOT + '/collection/login'
SERVICE_IFACE = 'org.freedesktop.Secret.Service'
COLLECTION_IFACE = 'org.freedesktop.Secret.Collection'
ITEM_IFACE = 'org.freedesktop.Secret.Item'
PROMPT_IFACE = 'org.freedesktop.Secret.Prompt'
PROPS = 'org.freedesktop.DBus.Properties'


class NotSupported(dbus.DBusException):
    _dbus_error_name = 'org.freedesktop.DBus.Error.NotSupported'


class IsLocked(dbus.DBusException):
    _dbus_error_name = 'org.freedesktop.Secret.Error.IsLocked'


class NoSuchObject(dbus.DBusException):
    _dbus_error_name = 'org.freedesktop.Secret.Error.NoSuchObject'


class State:
    locked = False
    delay_ms = 0
    dismiss = False
    prompts = 0
    items = {}  # path -> Item
    serial = 0


def secret_struct(session, value):
    return dbus.Struct((dbus.ObjectPath(session), dbus.ByteArray(b''), dbus.ByteArray(value), 'text/plain'),
                       signature='oayays')


class Properties(dbus.service.Object):
    def props(self, iface):
        return {}

    @dbus.service.method(PROPS, in_signature='ss', out_signature='v')
    def Get(self, iface, name):
        return self.props(iface)[name]

    @dbus.service.method(PROPS, in_signature='s', out_signature='a{sv}')
    def GetAll(self, iface):
        return dbus.Dictionary(self.props(iface), signature='sv')

    @dbus.service.method(PROPS, in_signature='ssv')
    def Set(self, iface, name, value):
        pass

    @dbus.service.signal(PROPS, signature='sa{sv}as')
    def PropertiesChanged(self, iface, changed, invalidated):
        pass


class Item(Properties):
    def __init__(self, bus, path, attributes, label, value):
        super().__init__(bus, path)
        self.path = path
        self.attributes = dict(attributes)
        self.label = label
        self.value = bytes(value)

    def props(self, iface):
        return {'Locked': dbus.Boolean(State.locked),
                'Attributes': dbus.Dictionary(self.attributes, signature='ss'),
                'Label': self.label, 'Created': dbus.UInt64(0), 'Modified': dbus.UInt64(0)}

    @dbus.service.method(ITEM_IFACE, in_signature='o', out_signature='(oayays)')
    def GetSecret(self, session):
        if State.locked:
            raise IsLocked('locked')
        return secret_struct(session, self.value)

    @dbus.service.method(ITEM_IFACE, in_signature='(oayays)')
    def SetSecret(self, secret):
        self.value = bytes(secret[2])

    @dbus.service.method(ITEM_IFACE, in_signature='', out_signature='o')
    def Delete(self):
        State.items.pop(self.path, None)
        self.remove_from_connection()
        return dbus.ObjectPath('/')


class Prompt(dbus.service.Object):
    def __init__(self, bus, path, unlock):
        super().__init__(bus, path)
        self.unlock = unlock

    @dbus.service.method(PROMPT_IFACE, in_signature='s')
    def Prompt(self, window):
        State.prompts += 1
        GLib.timeout_add(max(1, State.delay_ms), self.answer)

    @dbus.service.method(PROMPT_IFACE, in_signature='')
    def Dismiss(self):
        self.Completed(True, dbus.Array([], signature='o'))

    def answer(self):
        if State.dismiss:
            self.Completed(True, dbus.Array([], signature='o'))
        else:
            State.locked = False
            collection.PropertiesChanged(COLLECTION_IFACE, {'Locked': dbus.Boolean(False)}, [])
            self.Completed(False, dbus.Array([dbus.ObjectPath(p) for p in self.unlock], signature='o'))
        return False

    @dbus.service.signal(PROMPT_IFACE, signature='bv')
    def Completed(self, dismissed, result):
        pass


class Collection(Properties):
    def props(self, iface):
        return {'Locked': dbus.Boolean(State.locked), 'Label': 'Login',
                'Items': dbus.Array([dbus.ObjectPath(p) for p in State.items], signature='o'),
                'Created': dbus.UInt64(0), 'Modified': dbus.UInt64(0)}

    @dbus.service.method(COLLECTION_IFACE, in_signature='a{sv}(oayays)b', out_signature='oo')
    def CreateItem(self, properties, secret, replace):
        if State.locked:
            raise IsLocked('locked')
        attributes = dict(properties.get(ITEM_IFACE + '.Attributes', {}))
        label = str(properties.get(ITEM_IFACE + '.Label', ''))
        for path, item in list(State.items.items()):
            if item.attributes == attributes:
                if replace:
                    item.value = bytes(secret[2])
                    item.label = label
                    return (dbus.ObjectPath(path), dbus.ObjectPath('/'))
        State.serial += 1
        path = COLLECTION + '/' + str(State.serial)
        State.items[path] = Item(self.connection, path, attributes, label, secret[2])
        return (dbus.ObjectPath(path), dbus.ObjectPath('/'))

    @dbus.service.method(COLLECTION_IFACE, in_signature='a{ss}', out_signature='ao')
    def SearchItems(self, attributes):
        return dbus.Array(matching(attributes), signature='o')


def matching(attributes):
    return [dbus.ObjectPath(p) for p, item in State.items.items()
            if all(item.attributes.get(k) == v for k, v in attributes.items())]


class Service(Properties):
    def props(self, iface):
        return {'Collections': dbus.Array([dbus.ObjectPath(COLLECTION)], signature='o')}

    @dbus.service.method(SERVICE_IFACE, in_signature='sv', out_signature='vo')
    def OpenSession(self, algorithm, argument):
        if algorithm != 'plain':
            raise NotSupported('only plain sessions')
        State.serial += 1
        return (dbus.String('', variant_level=1), dbus.ObjectPath(ROOT + '/session/s' + str(State.serial)))

    @dbus.service.method(SERVICE_IFACE, in_signature='a{ss}', out_signature='aoao')
    def SearchItems(self, attributes):
        found = matching(attributes)
        empty = dbus.Array([], signature='o')
        if State.locked:
            return (empty, dbus.Array(found, signature='o'))
        return (dbus.Array(found, signature='o'), empty)

    @dbus.service.method(SERVICE_IFACE, in_signature='ao', out_signature='aoo')
    def Unlock(self, objects):
        if not State.locked:
            return (dbus.Array(objects, signature='o'), dbus.ObjectPath('/'))
        State.serial += 1
        path = ROOT + '/prompt/p' + str(State.serial)
        Prompt(self.connection, path, [str(o) for o in objects])
        return (dbus.Array([], signature='o'), dbus.ObjectPath(path))

    @dbus.service.method(SERVICE_IFACE, in_signature='ao', out_signature='aoo')
    def Lock(self, objects):
        State.locked = True
        return (dbus.Array(objects, signature='o'), dbus.ObjectPath('/'))

    @dbus.service.method(SERVICE_IFACE, in_signature='aoo', out_signature='a{o(oayays)}')
    def GetSecrets(self, items, session):
        if State.locked:
            raise IsLocked('locked')
        out = dbus.Dictionary({}, signature='o(oayays)')
        for path in items:
            if str(path) in State.items:
                out[path] = secret_struct(session, State.items[str(path)].value)
        return out

    @dbus.service.method(SERVICE_IFACE, in_signature='s', out_signature='o')
    def ReadAlias(self, name):
        return dbus.ObjectPath(COLLECTION if name == 'default' else '/')

    @dbus.service.method(SERVICE_IFACE, in_signature='so')
    def SetAlias(self, name, collection_path):
        pass

    @dbus.service.method('org.elvent.test.SecretStub', in_signature='ub')
    def SetPrompt(self, delay_ms, dismiss):
        State.delay_ms = int(delay_ms)
        State.dismiss = bool(dismiss)

    @dbus.service.method('org.elvent.test.SecretStub', in_signature='')
    def LockAll(self):
        State.locked = True
        collection.PropertiesChanged(COLLECTION_IFACE, {'Locked': dbus.Boolean(True)}, [])

    @dbus.service.method('org.elvent.test.SecretStub', in_signature='')
    def UnlockAll(self):
        State.locked = False
        collection.PropertiesChanged(COLLECTION_IFACE, {'Locked': dbus.Boolean(False)}, [])

    @dbus.service.method('org.elvent.test.SecretStub', in_signature='', out_signature='u')
    def Prompts(self):
        return dbus.UInt32(State.prompts)


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
service = Service(bus, ROOT)
collection = Collection(bus, COLLECTION)
alias = Collection(bus, ROOT + '/aliases/default')
name = dbus.service.BusName(BUS, bus)
print('ready', flush=True)
sys.stdout.flush()
GLib.MainLoop().run()
