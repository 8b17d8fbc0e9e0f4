-- Storage buckets and who may touch their objects. Every object path starts with the owner's
-- user id, or in space_files with the owning space's storage id, so the first segment decides.

insert into storage.buckets (id, name, public) values
  ('avatars', 'avatars', true),
  ('note-images', 'note-images', true),
  ('board_images', 'board_images', true),
  ('pdf-documents', 'pdf-documents', false),
  ('space_files', 'space_files', false)
on conflict (id) do update set public = excluded.public;

-- Avatars are replaced in place (upsert), which also needs select and update.
create policy avatars_select on storage.objects for select to authenticated
  using (bucket_id = 'avatars' and (storage.foldername(name))[1] = auth.uid()::text);
create policy avatars_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'avatars' and (storage.foldername(name))[1] = auth.uid()::text);
create policy avatars_update on storage.objects for update to authenticated
  using (bucket_id = 'avatars' and (storage.foldername(name))[1] = auth.uid()::text)
  with check (bucket_id = 'avatars' and (storage.foldername(name))[1] = auth.uid()::text);
create policy avatars_delete on storage.objects for delete to authenticated
  using (bucket_id = 'avatars' and (storage.foldername(name))[1] = auth.uid()::text);

create policy note_images_select on storage.objects for select to authenticated
  using (bucket_id = 'note-images' and (storage.foldername(name))[1] = auth.uid()::text);
create policy note_images_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'note-images' and (storage.foldername(name))[1] = auth.uid()::text);
create policy note_images_delete on storage.objects for delete to authenticated
  using (bucket_id = 'note-images' and (storage.foldername(name))[1] = auth.uid()::text);

create policy board_images_select on storage.objects for select to authenticated
  using (bucket_id = 'board_images' and (storage.foldername(name))[1] = auth.uid()::text);
create policy board_images_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'board_images' and (storage.foldername(name))[1] = auth.uid()::text);
create policy board_images_delete on storage.objects for delete to authenticated
  using (bucket_id = 'board_images' and (storage.foldername(name))[1] = auth.uid()::text);

create policy pdf_documents_select on storage.objects for select to authenticated
  using (bucket_id = 'pdf-documents' and (storage.foldername(name))[1] = auth.uid()::text);
create policy pdf_documents_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'pdf-documents' and (storage.foldername(name))[1] = auth.uid()::text);
create policy pdf_documents_delete on storage.objects for delete to authenticated
  using (bucket_id = 'pdf-documents' and (storage.foldername(name))[1] = auth.uid()::text);

-- Objects of a space follow the space: readers of the space download, its owner writes.
create policy space_files_select on storage.objects for select to authenticated
  using (bucket_id = 'space_files' and exists (
    select 1 from public.spaces s where s.storage_id = (storage.foldername(name))[1]));
create policy space_files_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'space_files' and exists (
    select 1 from public.spaces s
    where s.storage_id = (storage.foldername(name))[1] and s.owner_id = auth.uid()));
create policy space_files_update on storage.objects for update to authenticated
  using (bucket_id = 'space_files' and exists (
    select 1 from public.spaces s
    where s.storage_id = (storage.foldername(name))[1] and s.owner_id = auth.uid()))
  with check (bucket_id = 'space_files' and exists (
    select 1 from public.spaces s
    where s.storage_id = (storage.foldername(name))[1] and s.owner_id = auth.uid()));
create policy space_files_delete on storage.objects for delete to authenticated
  using (bucket_id = 'space_files' and exists (
    select 1 from public.spaces s
    where s.storage_id = (storage.foldername(name))[1] and s.owner_id = auth.uid()));

-- The stored objects that go with an account: its own folders and the folders of its spaces.
create function private.account_objects(account uuid) returns table (bucket_id text, name text)
language sql stable security definer set search_path = '' as $$
  select o.bucket_id, o.name
  from storage.objects o
  where (o.bucket_id in ('avatars', 'note-images', 'board_images', 'pdf-documents')
         and (storage.foldername(o.name))[1] = account::text)
     or (o.bucket_id = 'space_files'
         and (storage.foldername(o.name))[1] in (select s.storage_id from public.spaces s where s.owner_id = account))
$$;
revoke all on function private.account_objects(uuid) from public, anon, authenticated;
grant execute on function private.account_objects(uuid) to service_role;
