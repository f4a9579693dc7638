import { describe, expect, it } from 'vitest';
import { avatarLetter, isAdministrator } from './account';

const admin = { adminId: 'admin-id', adminEmail: 'boss@quillary.local' };

describe('administrator gate', () => {
  it.each([
    [{ id: 'admin-id', email: 'boss@quillary.local' }, true],
    [{ id: 'admin-id', email: 'Boss@Quillary.LOCAL' }, true],
    [{ id: 'admin-id', email: 'someone@quillary.local' }, false],
    [{ id: 'other-id', email: 'boss@quillary.local' }, false],
    [{ id: 'admin-id', email: '' }, false],
    [{ id: 'admin-id' }, false],
    [{ id: 'admin-id', email: null }, false],
    [null, false],
  ])('%j → %s', (user, expected) => {
    expect(isAdministrator(user, admin)).toBe(expected);
  });

  it('an unset administrator id lets nobody through', () => {
    expect(isAdministrator({ id: '', email: '' }, { adminId: '', adminEmail: '' })).toBe(false);
  });
});

describe('avatar letter', () => {
  it.each([
    ['maria@example.com', 'M'],
    ['Z@example.com', 'Z'],
    ['1user@example.com', '1'],
    ['élise@example.com', 'É'],
    ['', 'Q'],
    [null, 'Q'],
    [undefined, 'Q'],
  ])('%j → %j', (email, letter) => {
    expect(avatarLetter(email)).toBe(letter);
  });
});
