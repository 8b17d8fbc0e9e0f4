-- Board pictures name no one: a new picture is stored under a plain name (epoch milliseconds and a
-- random part, no folder), so a public address of an anonymous post does not lead to its writer.
-- Who may write, replace and remove a picture is the object's owner (the uploader, set by storage),
-- not a folder. Pictures stored earlier under "<user id>/<epoch ms>" keep their owner and stay
-- served, replaceable and removable by that owner.

drop policy if exists board_images_select on storage.objects;
drop policy if exists board_images_insert on storage.objects;
drop policy if exists board_images_delete on storage.objects;

create policy board_images_select on storage.objects for select to authenticated
  using (bucket_id = 'board_images' and owner = auth.uid());
-- A name may still lie under the uploader's own folder (how earlier pictures are named, and
-- replacing one passes this check too), never under another user's.
create policy board_images_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'board_images' and owner = auth.uid()
              and (cardinality(storage.foldername(name)) = 0 or (storage.foldername(name))[1] = auth.uid()::text));
create policy board_images_update on storage.objects for update to authenticated
  using (bucket_id = 'board_images' and owner = auth.uid())
  with check (bucket_id = 'board_images' and owner = auth.uid());
create policy board_images_delete on storage.objects for delete to authenticated
  using (bucket_id = 'board_images' and owner = auth.uid());

-- The stored objects that go with an account: its own folders, its board pictures and the folders
-- of its spaces.
create or replace function private.account_objects(account uuid) returns table (bucket_id text, name text)
language sql stable security definer set search_path = '' as $$
  select o.bucket_id, o.name
  from storage.objects o
  where (o.bucket_id in ('avatars', 'note-images', 'board_images', 'pdf-documents')
         and (storage.foldername(o.name))[1] = account::text)
     or (o.bucket_id = 'board_images' and o.owner = account)
     or (o.bucket_id = 'space_files'
         and (storage.foldername(o.name))[1] in (select s.storage_id from public.spaces s where s.owner_id = account))
$$;
revoke all on function private.account_objects(uuid) from public, anon, authenticated;
grant execute on function private.account_objects(uuid) to service_role;
